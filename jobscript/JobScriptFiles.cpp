// Where job scripts live and what the job script object does around reading and writing them:
// new script names, the job folders and the "\zelq\" and "[sync]" names, the legacy XML probe,
// the job user's environment variables, the e-mail check and the device routines.
#include "Utf8Text.h"
#include "CJobScript.h"
#include "Profile.h"
#include "ScriptRules.h"

#include <wtsapi32.h>
#include <userenv.h>

#include <memory>
#include <string>
#include <time.h>
#include <vector>
#include <wchar.h>

namespace {

using jobscript_text::FromUtf8;
using jobscript_text::ToUtf8;
using jobscript::LongPath;

// The extension depends on rekovoType just for a DR job; other job types get "qzd" whatever it
// holds. Within DR, a value other than BkpDiff or BkpIncr falls to "qxf". SaveScript stores the
// result when it writes to a job folder.
const wchar_t* MediaExtensionFor(int jobType, int rekovoType)
{
    if (jobType != DR)
        return L"qzd";
    switch (rekovoType) {
    case BkpDiff:
        return L"qxd";
    case BkpIncr:
        return L"qxi";
    default:
        return L"qxf";
    }
}

// True when the file's text (UTF-16 behind its mark, or UTF-8) begins with '<': XML, which no
// INI script does.
bool LooksLikeXml(const CString& path)
{
    // Sharing read and write lets the probe open a file that another program holds open for
    // writing, if that program shares it too.
    HANDLE file = CreateFileW(LongPath(path.GetString()).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    // A file that cannot be opened or read counts as not XML, so LoadScript goes on to Serialize
    // and returns the error from there.
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The answer comes from the first 512 bytes: when they hold nothing but blanks, or the file is
    // empty, the result is false.
    unsigned char bytes[512];
    DWORD got = 0;
    const BOOL read = ReadFile(file, bytes, sizeof(bytes), &got, NULL);
    CloseHandle(file);
    if (!read)
        return false;
    auto blank = [](unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    if (got >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // Starts behind the two mark bytes and takes little-endian pairs: 3C 00 gives 0x3C, which
        // is '<'. Testing i + 1 keeps an odd last byte from being paired with one that was not
        // read.
        for (DWORD i = 2; i + 1 < got; i += 2) {
            const unsigned unit = bytes[i] | (bytes[i + 1] << 8);
            if (!blank(unit))
                return unit == '<';
        }
        return false;
    }
    // Skips the three bytes of a UTF-8 mark if there is one. Without that, EF would be the first
    // character that is not blank and a marked XML file would be missed.
    DWORD i = got >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    for (; i < got; ++i)
        if (!blank(bytes[i]))
            return bytes[i] == '<';
    return false;
}

// The field is a fixed array that may be filled to its end with no terminator, so its length is
// bounded by capacity. Lengths are compared first; otherwise a text would also equal a longer
// field that starts with it.
bool EqualNoCase(const WCHAR* field, size_t capacity, const CString& text)
{
    const size_t length = wcsnlen(field, capacity);
    return length == static_cast<size_t>(text.GetLength()) && _wcsnicmp(field, text.GetString(), length) == 0;
}

// The text must be the beginning of the field, not the other way round. An empty text has length 0
// and so matches every field.
bool BeginsWithNoCase(const WCHAR* field, size_t capacity, const CString& text)
{
    const size_t length = static_cast<size_t>(text.GetLength());
    return wcsnlen(field, capacity) >= length && _wcsnicmp(field, text.GetString(), length) == 0;
}

// Leaves out the first four elements of value and compares the 12 bytes from there on, so ids that
// differ just in those four count as the same.
bool SameIdentity(const SdsId& a, const SdsId& b)
{
    return memcmp(a.value + 4, b.value + 4, 12) == 0;
}

// ---- the system's users and their registry ------------------------------------------------------

typedef BOOL(WINAPI* EnumerateSessionsFunction)(HANDLE, DWORD, DWORD, PWTS_SESSION_INFOW*, DWORD*);
typedef BOOL(WINAPI* QuerySessionFunction)(HANDLE, DWORD, WTS_INFO_CLASS, LPWSTR*, DWORD*);
typedef BOOL(WINAPI* EnumerateProcessesFunction)(HANDLE, DWORD, DWORD, PWTS_PROCESS_INFOW*, DWORD*);
typedef BOOL(WINAPI* QueryTokenFunction)(ULONG, PHANDLE);
typedef void(WINAPI* FreeMemoryFunction)(PVOID);
typedef BOOL(WINAPI* LoadProfileFunction)(HANDLE, LPPROFILEINFOW);
typedef BOOL(WINAPI* UnloadProfileFunction)(HANDLE, HANDLE);
typedef BOOL(WINAPI* ExpandForUserFunction)(HANDLE, LPCWSTR, LPWSTR, DWORD);

// Looks a function up at run time, so a missing library or export gives NULL instead of stopping
// the program from loading; callers test for it. The library is not freed here, because the
// returned pointer must stay usable.
template <class F> F Bind(const wchar_t* module, const char* name)
{
    HMODULE handle = GetModuleHandleW(module);
    if (!handle)
        handle = LoadLibraryW(module);
    return handle ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name))) : NULL;
}

// Gives the account name without its domain, which is the form FindConsoleUser compares with the
// session's user name. A null SID or a failed lookup yields "Unknown" rather than an error.
CString AccountName(PSID sid)
{
    if (!sid)
        return L"Unknown";
    wchar_t name[256], domain[256];
    DWORD nameSize = _countof(name), domainSize = _countof(domain);
    SID_NAME_USE use;
    if (!LookupAccountSidW(NULL, sid, name, &nameSize, domain, &domainSize, &use))
        return L"Unknown";
    return name;
}

// Answers the user questions of SetEnvironmentMacros from Windows itself. It holds no state, so
// one global instance serves every call. A token it hands out belongs to the caller, who unloads a
// profile loaded with it first and then passes it to CloseToken.
class SystemUserEnvironment : public IJobUserEnvironment
{
public:
    DWORD LogonUser(const CString& domain, const CString& user, const CString& password, HANDLE& token) override
    {
        // The UTF-8 copy of the password has a variable of its own, not a temporary as domain and
        // user do, so that its buffer can be overwritten once the logon call is done.
        std::string secret = ToUtf8(password.GetString());
        const DWORD rc = ExtLogonUser(ToUtf8(domain.GetString()).c_str(), ToUtf8(user.GetString()).c_str(),
                                      secret.c_str(), &token);
        if (!secret.empty())
            SecureZeroMemory(&secret[0], secret.size());
        return rc;
    }

    // True means a user name was found, not that there is a token: the later steps may fail and
    // leave token NULL, so callers must test it separately. The path runs from the active session
    // to its user name, to that user's explorer.exe, to the token of the session explorer runs in.
    bool FindConsoleUser(HANDLE& token, CString& userName) override
    {
        token = NULL;
        const EnumerateSessionsFunction enumerateSessions =
            Bind<EnumerateSessionsFunction>(L"wtsapi32.dll", "WTSEnumerateSessionsW");
        const QuerySessionFunction querySession =
            Bind<QuerySessionFunction>(L"wtsapi32.dll", "WTSQuerySessionInformationW");
        const EnumerateProcessesFunction enumerateProcesses =
            Bind<EnumerateProcessesFunction>(L"wtsapi32.dll", "WTSEnumerateProcessesW");
        const QueryTokenFunction queryToken = Bind<QueryTokenFunction>(L"wtsapi32.dll", "WTSQueryUserToken");
        const FreeMemoryFunction freeMemory = Bind<FreeMemoryFunction>(L"wtsapi32.dll", "WTSFreeMemory");
        // WTSQueryUserToken is not required here: without it the user name can still be found, and
        // just the token is left out.
        if (!enumerateSessions || !querySession || !enumerateProcesses || !freeMemory)
            return false;

        PWTS_SESSION_INFOW sessions = NULL;
        DWORD sessionCount = 0;
        if (!enumerateSessions(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &sessionCount))
            return false;
        bool found = false;
        DWORD sessionId = 0;
        for (DWORD i = 0; i < sessionCount; ++i) {
            // The first active session in the order listed wins. Its id is copied out because the
            // list is freed before the id is used.
            if (sessions[i].State == WTSActive) {
                sessionId = sessions[i].SessionId;
                found = true;
                break;
            }
        }
        freeMemory(sessions);
        if (!found)
            return false;

        LPWSTR name = NULL;
        DWORD bytes = 0;
        if (!querySession(WTS_CURRENT_SERVER_HANDLE, sessionId, WTSUserName, &name, &bytes) || !name)
            return false;
        userName = name;
        freeMemory(name);

        PWTS_PROCESS_INFOW processes = NULL;
        DWORD processCount = 0;
        // From here on the user name is known, so a failure still returns true, with token NULL.
        if (!enumerateProcesses(WTS_CURRENT_SERVER_HANDLE, 0, 1, &processes, &processCount))
            return true;
        bool explorer = false;
        DWORD explorerSession = 0;
        for (DWORD i = 0; i < processCount && !explorer; ++i) {
            // The process list gives SIDs, so the owner is turned into a name to compare it with
            // the session's user. Both comparisons respect case, and an entry without a process
            // name is passed over.
            if (processes[i].pProcessName && wcscmp(processes[i].pProcessName, L"explorer.exe") == 0 &&
                AccountName(processes[i].pUserSid) == userName) {
                explorer = true;
                explorerSession = processes[i].SessionId;
            }
        }
        freeMemory(processes);
        HANDLE user = NULL;
        // The session is the one explorer was found in, which may differ from sessionId when the
        // same user has several. Windows grants this token just to highly privileged callers such
        // as a LocalSystem service; elsewhere the call fails and token stays NULL.
        if (explorer && queryToken && queryToken(explorerSession, &user)) {
            HANDLE duplicate = NULL;
            // The caller receives an impersonation duplicate. The queried token is closed below
            // whether or not the duplication worked, so it does not leak.
            if (DuplicateTokenEx(user, MAXIMUM_ALLOWED, NULL, SecurityImpersonation, TokenImpersonation, &duplicate))
                token = duplicate;
            CloseHandle(user);
        }
        return true;
    }

    bool LoadProfile(HANDLE token, const CString& userName, HKEY& root, HANDLE& profile) override
    {
        const LoadProfileFunction load = Bind<LoadProfileFunction>(L"userenv.dll", "LoadUserProfileW");
        if (!load)
            return false;
        // PROFILEINFOW wants a writable name pointer, hence a copy that GetBuffer can expose
        // without touching the caller's string.
        CString name = userName;
        PROFILEINFOW info;
        memset(&info, 0, sizeof(info));
        info.dwSize = sizeof(info);
        // PI_NOUI keeps Windows from showing a message box about a profile problem, which would
        // block a program nobody is watching.
        info.dwFlags = PI_NOUI;
        info.lpUserName = name.GetBuffer();
        const BOOL loaded = load(token, &info);
        name.ReleaseBuffer();
        if (!loaded || !info.hProfile)
            return false;
        // Both outputs are the same handle: root is for reading the user's registry, profile for
        // UnloadProfile. It must be released by unloading the profile, not by RegCloseKey.
        root = static_cast<HKEY>(info.hProfile);
        profile = info.hProfile;
        return true;
    }

    void UnloadProfile(HANDLE token, HANDLE profile) override
    {
        const UnloadProfileFunction unload = Bind<UnloadProfileFunction>(L"userenv.dll", "UnloadUserProfile");
        if (unload)
            unload(token, profile);
    }

    void CloseToken(HANDLE token) override { CloseHandle(token); }

    CString ExpandUserText(HANDLE token, const CString& text) override
    {
        const ExpandForUserFunction expand =
            Bind<ExpandForUserFunction>(L"userenv.dll", "ExpandEnvironmentStringsForUserW");
        if (!expand)
            return text;
        // The per-user call does not report the size it needs, so there is one large buffer and no
        // second try. If the result does not fit or the call fails, the text comes back
        // unexpanded.
        std::vector<wchar_t> buffer(32768);
        if (!expand(token, text.GetString(), buffer.data(), static_cast<DWORD>(buffer.size())))
            return text;
        return buffer.data();
    }
};

SystemUserEnvironment g_systemUserEnvironment;
// Not owned: NULL selects the system's implementation, and an object set here must outlive its
// use.
IJobUserEnvironment* g_userEnvironment = NULL;

IJobUserEnvironment& UserEnvironment()
{
    return g_userEnvironment ? *g_userEnvironment : g_systemUserEnvironment;
}

// A string value of a key; 0 with the value and its type, 1627 with the value empty.
DWORD ReadRegistryString(const wchar_t* subKey, HKEY root, CString& value, const wchar_t* name, DWORD& type)
{
    // Emptied before anything can fail, since SetEnvironmentMacros judges by an empty value, not
    // by the return code, whether to look elsewhere.
    value.Empty();
    type = REG_NONE;
    // A null root is an expected case: SetEnvironmentMacros passes it when there is no user token,
    // and both of its registry reads then end here.
    if (!root)
        return ERROR_FUNCTION_FAILED;
    HKEY key = NULL;
    if (RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return ERROR_FUNCTION_FAILED;
    std::vector<BYTE> data(520);
    DWORD size = static_cast<DWORD>(data.size());
    LONG rc = RegQueryValueExW(key, name, NULL, &type, data.data(), &size);
    // On this error size holds the bytes needed. The first buffer of 520 bytes takes 260
    // characters; a longer value is read again into one of the reported size plus one character.
    if (rc == ERROR_MORE_DATA) {
        data.resize(size + sizeof(wchar_t));
        size = static_cast<DWORD>(data.size());
        rc = RegQueryValueExW(key, name, NULL, &type, data.data(), &size);
    }
    RegCloseKey(key);
    // Other value types count as a failure, and type is reset so that it does not describe a value
    // that was not returned.
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        type = REG_NONE;
        return ERROR_FUNCTION_FAILED;
    }
    // The size is in bytes and may or may not include a terminator, as registry strings can be
    // stored either way. "C:\A" stored with one is 10 bytes, so 5 units, and the loop brings them
    // down to 4.
    size_t units = size / sizeof(wchar_t);
    const wchar_t* text = reinterpret_cast<const wchar_t*>(data.data());
    while (units > 0 && text[units - 1] == L'\0')
        --units;
    value = CString(text, static_cast<int>(units));
    return ERROR_SUCCESS;
}

// The text with the calling process's environment variables expanded.
CString ExpandInProcess(const CString& text)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD n = ExpandEnvironmentStringsW(text.GetString(), buffer.data(), static_cast<DWORD>(buffer.size()));
    // The count includes the terminator, so a count equal to the buffer size still fits. A larger
    // one is the size needed for the second try.
    if (n > buffer.size()) {
        buffer.resize(n);
        n = ExpandEnvironmentStringsW(text.GetString(), buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    // Tested again after the second try, because the environment may have grown in between. On
    // failure the text is returned as it was.
    if (n == 0 || n > buffer.size())
        return text;
    return buffer.data();
}

} // namespace

// Drops the type, so a REG_EXPAND_SZ value is returned with its variables unexpanded and the
// caller cannot tell.
DWORD ReadUserRegistryString(const wchar_t* subKey, HKEY root, CString& value, const wchar_t* name)
{
    DWORD type = REG_NONE;
    return ReadRegistryString(subKey, root, value, name, type);
}

// Returns the former source so that a caller can put it back; NULL restores the system's own. The
// pointer is a plain global without a lock, so it should not be changed while another thread sets
// macros.
IJobUserEnvironment* CJobScript::SetUserEnvironment(IJobUserEnvironment* source)
{
    IJobUserEnvironment* previous = g_userEnvironment;
    g_userEnvironment = source;
    return previous;
}

// ---- names and folders ---------------------------------------------------------------------------

CString CJobScript::MakeScriptName()
{
    const unsigned long long now = static_cast<unsigned long long>(_time64(NULL));
    // The low 32 bits of the time in seconds become eight hex digits. With start 0x65000000 and
    // the first two names taken, step 2 gives "65000002.scr".
    const DWORD start = static_cast<DWORD>(now & 0xFFFFFFFFULL);
    char folder[SVC_MAX_PATH];
    // The result is not checked: if the folder is still missing, creating the file below fails and
    // ends the loop.
    if (SvcGetPathMap(SVC_FOLDER_NEW_SCRIPTS, folder) == ERROR_SUCCESS)
        SvcCreateDirectory(0, folder, 1);
    // Two saves within one second, or two programs at once, each get a name of their own: the
    // first name not taken is reserved by creating the file.
    CString last;
    for (DWORD step = 0; step < 0x10000; ++step) {
        char name[16];
        Txtsprintf(name, "%8.8lx.scr", static_cast<unsigned long>(start + step));
        char path[SVC_MAX_PATH];
        // The empty result tells SaveScript that no path could be formed, and it returns
        // ERROR_PATH_NOT_FOUND.
        if (SvcGetPathName(path, SVC_FOLDER_NEW_SCRIPTS, name) != ERROR_SUCCESS)
            return CString();
        last = FromUtf8(path);
        // CREATE_NEW tests for the file and creates it in one step. A separate existence check
        // would let two programs settle on the same name.
        HANDLE file = CreateFileW(LongPath(last.GetString()).c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return last;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return last;  // cannot reserve it: the save reports what is wrong with the folder
    }
    return last;
}

// The path goes in and out: an empty one is replaced by a generated name, and a job folder name by
// the real file, so the caller learns where the script was written.
DWORD CJobScript::SaveScript(CString& path)
{
    bool generated = false;
    if (path.IsEmpty()) {
        path = MakeScriptName();
        if (path.IsEmpty())
            return ERROR_PATH_NOT_FOUND;
        generated = true;
    }
    const bool prefixed = jobscript::HasJobFolderPrefix(path.GetString());
    if (prefixed) {
        // Taken before path is overwritten with the real file further down, because ScriptSource
        // is derived from the name the caller gave.
        const CString name = path.Mid(static_cast<int>(jobscript::kJobFolderPrefixLength));
        std::wstring file;
        DWORD rc = jobscript::ScriptFileOf(path.GetString(), JobType, false, file);
        if (rc != ERROR_SUCCESS)
            return rc;
        std::wstring folder;
        rc = jobscript::JobFolder(JobType, folder);
        if (rc != ERROR_SUCCESS)
            return rc;
        IsJobFolderScript = true;
        // Cuts the last four characters as the extension: "daily.scr" has 9, so Left(5) leaves
        // "daily". A name of four characters or fewer leaves ScriptSource empty.
        ScriptSource = name.GetLength() > 4 ? name.Left(name.GetLength() - 4) : CString();
        MediaExtension = MediaExtensionFor(JobType, RekovoType);
        rc = SvcCreateDirectory(0, ToUtf8(folder.c_str()).c_str(), 1);
        if (rc != ERROR_SUCCESS)
            return rc;
        path = file.c_str();
    } else {
        IsJobFolderScript = false;
        ScriptSource.Empty();
    }
    ScriptVersion = 1;
    const DWORD rc = Serialize(JOBSCRIPT_WRITE, path.GetString());
    if (rc != ERROR_SUCCESS) {
        if (generated) {
            // The empty file that reserved the name (nothing was written into it).
            WIN32_FILE_ATTRIBUTE_DATA data;
            const std::wstring file = LongPath(path.GetString());
            // Deleted just while it is still an empty file; one that already received bytes is
            // kept, as is a path the caller chose.
            if (GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.nFileSizeLow == 0 && data.nFileSizeHigh == 0)
                DeleteFileW(file.c_str());
        }
        return rc;
    }
    // ScriptPath follows just a plain path named by the caller. Generated names, job folder names
    // and sync scripts leave it as it was.
    if (!generated && !prefixed && !IsSyncScript)
        ScriptPath = path;
    return ERROR_SUCCESS;
}

// Tries a plain path as legacy XML first and then as a script; prefixed names go straight to
// Serialize. The sync prefix is tested first and rules out the job folder case.
DWORD CJobScript::LoadScript(const wchar_t* path)
{
    if (!path || !*path)
        return ERROR_INVALID_PARAMETER;
    const bool sync = jobscript::HasSyncPrefix(path);
    const bool jobFolder = !sync && jobscript::HasJobFolderPrefix(path);
    std::wstring named;
    const DWORD nameCheck = jobscript::ScriptFileOf(path, JobType, true, named);
    if (nameCheck != ERROR_SUCCESS)
        return nameCheck;
    const CString file = named.c_str();
    if (file.IsEmpty())
        return ERROR_INVALID_PARAMETER;

    if (!sync && !jobFolder) {
        // A legacy XML job file; imported into a copy so that an import that stops half-way
        // leaves nothing behind.
        std::unique_ptr<CJobScript> staged(new CJobScript);
        staged->TakeOver(*this);
        // The flags are cleared on the staged object because an imported file is neither a job
        // folder script nor a sync script; a successful import carries them over.
        staged->IsJobFolderScript = false;
        staged->IsSyncScript = false;
        if (staged->ImportDataset(file.GetString())) {
            // A successful import ends the load here: Serialize is not run, and this method does
            // not set ScriptPath to the XML file.
            TakeOver(*staged);
            return ERROR_SUCCESS;
        }
        // An XML file the import does not take is no script either: read as one it would give
        // an empty job, which a later save would write over the legacy file.
        if (LooksLikeXml(file))
            return ERROR_INVALID_DATA;
    }

    // Remembered because both flags are switched before Serialize runs; a failed read puts them
    // back. A sync load leaves IsJobFolderScript alone, so that flag still tells about the job
    // loaded before.
    const bool wasJobFolder = IsJobFolderScript, wasSync = IsSyncScript;
    IsSyncScript = sync;
    if (!sync)
        IsJobFolderScript = jobFolder;
    const DWORD rc = Serialize(JOBSCRIPT_READ, file.GetString());
    if (rc != ERROR_SUCCESS) {
        IsJobFolderScript = wasJobFolder;
        IsSyncScript = wasSync;
        return rc;
    }
    if (!sync && !jobFolder)
        ScriptPath = file;
    return ERROR_SUCCESS;
}

// ---- environment variables -----------------------------------------------------------------------

DWORD CJobScript::LoadEnvironmentVariables(const wchar_t* section)
{
    // Works on the profile that is already open, so it must be called while m_profile is set.
    if (!m_profile)
        return ERROR_INVALID_HANDLE;
    CStringArray list;
    DWORD count = 0;
    const jobscript::ScriptList& variables = jobscript::kEnvironmentList;
    DWORD rc = ProfileGetDword(m_profile, section, jobscript::ListCountKey(variables).c_str(), count);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = ProfileGetStringList(m_profile, section, variables.name, list);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The items are read for their return codes, as the count was above: one failure ends the load
    // before a macro is set. The names passed on come from the list.
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        CString item;
        rc = ProfileGetString(m_profile, section, jobscript::ListItemKey(variables, static_cast<size_t>(i)).c_str(), item);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    // With no variables, the logon and the profile load in SetEnvironmentMacros are skipped
    // altogether.
    if (list.GetSize() > 0)
        SetEnvironmentMacros(list);
    return ERROR_SUCCESS;
}

// Each variable is looked up in the user's "Volatile Environment", then in "Environment", then in
// this process's own environment. The result is published as a numbered macro.
void CJobScript::SetEnvironmentMacros(const CStringArray& variables)
{
    IJobUserEnvironment& environment = UserEnvironment();
    HANDLE token = NULL;
    CString user;
    // The job's own account is used just when RunAsLoggedIn is 0 and a user is named; otherwise
    // the values come from the user found by FindConsoleUser.
    if (RunAsLoggedIn == 0 && !RunAsUser.IsEmpty()) {
        if (environment.LogonUser(RunAsDomain, RunAsUser, RunAsPassword, token) != ERROR_SUCCESS)
            return;  // the job's user cannot be reached: no values of someone else's
        user = RunAsUser;
    } else if (!environment.FindConsoleUser(token, user)) {
        // Without a token root stays null, so both registry reads fail and the values come from
        // this process.
        token = NULL;
    }

    HKEY root = NULL;
    HANDLE profile = NULL;
    bool loaded = false;
    if (token) {
        loaded = environment.LoadProfile(token, user, root, profile);
        if (!loaded)
            root = HKEY_CURRENT_USER;
    }

    for (INT_PTR i = 0; i < variables.GetSize(); ++i) {
        const CString& item = variables.GetAt(i);
        CString name = item;
        // The registry knows the bare name, while the expansion below needs the percent signs: for
        // "%TEMP%", name is "TEMP" and item keeps its form.
        name.Trim(L'%');
        CString value;
        DWORD type = REG_NONE;
        ReadRegistryString(L"Volatile Environment", root, value, name.GetString(), type);
        if (value.IsEmpty())
            ReadRegistryString(L"Environment", root, value, name.GetString(), type);
        // The type belongs to whichever read gave the value, since the second read overwrites it.
        // A value found in the registry implies a root and therefore a token, so token is not null
        // here.
        if (!value.IsEmpty() && type == REG_EXPAND_SZ)
            value = environment.ExpandUserText(token, value);
        // A variable this process does not know either stays as written, so the macro then holds
        // the text "%NAME%" itself.
        if (value.IsEmpty())
            value = ExpandInProcess(item);
        CString macro;
        // Numbered by position from 0, so the third variable becomes "env variable.item.2".
        // Reordering the list changes which macro holds which value.
        macro.Format(L"Env Variable.item.%d", static_cast<int>(i));
        macro.MakeLower();
        SvcSetMacro(ToUtf8(macro.GetString()).c_str(), ToUtf8(value.GetString()).c_str());
    }

    // The order matters: unloading needs the token, so the token is closed last, and both wait
    // until the loop has finished reading through root.
    if (loaded)
        environment.UnloadProfile(token, profile);
    if (token)
        environment.CloseToken(token);
}

// ---- e-mail and devices --------------------------------------------------------------------------

bool CJobScript::HasValidEmailSettings() const
{
    // The limits are inclusive: 5 retries and a timeout of 1 or 30 pass. The checks after this one
    // test that fields are filled in, not that an address or host is well formed.
    if (Retries > 5 || Timeout < 1 || Timeout > 30)
        return false;
    if (EmailSendTo.IsEmpty() || EmailSender.IsEmpty() || EmailSenderName.IsEmpty() || SMTPHost.IsEmpty())
        return false;
    // A user name and password are required just when the server asks for a logon.
    if (SMTPAuth && (EmailUserName.IsEmpty() || EmailPassword.IsEmpty()))
        return false;
    return true;
}

// Builds the path from the unit, or from the device name when there is no unit, and then adds the
// media name. On false, out is empty.
bool CJobScript::GetDevicePath(CString& out) const
{
    out.Empty();
    if (DeviceClassId.IsEmpty() || DeviceName.IsEmpty())
        return false;
    if (DeviceUnit.IsEmpty()) {
        out = DeviceName;
    } else if (DeviceClassId.CompareNoCase(L"ftpp://") == 0 || DeviceClassId.CompareNoCase(L"webp://") == 0) {
        // With a unit set, these two classes use the device name and the session instead, and
        // return before a media name is added. Without a unit they take the common path above.
        out = DeviceName + L"\\" + SessionName;
        return true;
    } else {
        out = DeviceUnit;
    }
    // Compares five characters, so any class id that begins with "vlwb:" goes without the media
    // name.
    if (_wcsnicmp(DeviceClassId.GetString(), L"vlwb:", 5) != 0 && !MediaName.IsEmpty()) {
        // Adds a backslash just where one is missing: both "E:" and "E:\" with the media "Set1"
        // give "E:\Set1".
        if (out.IsEmpty() || out[out.GetLength() - 1] != L'\\')
            out += L"\\";
        out += MediaName;
    }
    return true;
}

// Makes three passes from the strictest match to the loosest, so a loose match early in the list
// cannot win over an exact one further down. Within a pass the first match is taken; index is left
// unchanged when nothing matches.
DWORD CJobScript::FindDeviceIndex(const JBR_DEVICES& devices, int& index) const
{
    // The stored count is held between 0 and the size of the array, so a bad value cannot lead the
    // loops outside it.
    int count = devices.numDevices;
    if (count < 0)
        count = 0;
    if (count > static_cast<int>(_countof(devices.device)))
        count = static_cast<int>(_countof(devices.device));
    for (int i = 0; i < count; ++i) {
        const JBR_DEVICE& d = devices.device[i];
        // Flag 0x4 is required in this pass alone; the two later ones accept a device without it.
        if (!EqualNoCase(d.classId, _countof(d.classId), DeviceClassId) || !(d.flags & 0x4))
            continue;
        int order = 0;
        if (SvcCompareVariant(&DeviceId, &d.deviceId, &order) != ERROR_SUCCESS)
            continue;
        // Either the ids compare as equal, or, for devtype 0 and 1, it is enough that they agree
        // behind their first four elements.
        if (order == 0 || ((d.devtype == 0 || d.devtype == 1) && SameIdentity(DeviceId, d.deviceId))) {
            index = i;
            return ERROR_SUCCESS;
        }
    }
    for (int i = 0; i < count; ++i) {
        const JBR_DEVICE& d = devices.device[i];
        // Does without the flag, but asks for the full name as well as the matching id part.
        if (EqualNoCase(d.classId, _countof(d.classId), DeviceClassId) && EqualNoCase(d.name, _countof(d.name), DeviceName) &&
            (d.devtype == 0 || d.devtype == 1) && SameIdentity(DeviceId, d.deviceId)) {
            index = i;
            return ERROR_SUCCESS;
        }
    }
    for (int i = 0; i < count; ++i) {
        const JBR_DEVICE& d = devices.device[i];
        // The last resort ignores id and devtype and takes DeviceName as a prefix: "Tape" finds a
        // device named "TAPE01" of the same class.
        if (EqualNoCase(d.classId, _countof(d.classId), DeviceClassId) && BeginsWithNoCase(d.name, _countof(d.name), DeviceName)) {
            index = i;
            return ERROR_SUCCESS;
        }
    }
    return kJobDeviceNotFound;
}
