// The password relay of the engine: the session's relay folder and its access list, the question
// file, notification 460, the wait for the tray's answer and the clean-up.
#include "Relay.h"
#include "../EngineText.h"

#include "Vyxw32sup.h"
#include "VyxRelayFile.h"

#include <atomic>
#include <sddl.h>
#include <vector>
#include <wtsapi32.h>
#include "VyxEngineNotify.h"

namespace vyxeng {

namespace {

const int EVENT_RELAY_REQUEST = VYX_NOTIFY_RELAY_REQUEST;
const DWORD kDefaultTimeoutMs = 10 * 60 * 1000;
const DWORD kDefaultPollMs = 250;

// Zero in either means the default above; AskPasswordThroughTray reads both anew for each
// question, so a change counts from the next question on.
std::atomic<DWORD> g_timeoutMs(0);
std::atomic<DWORD> g_pollMs(0);
std::atomic<RelaySecurityReader> g_reader(nullptr);
std::atomic<RelaySecurityWriter> g_writer(nullptr);

bool ReadRealSecurity(const std::wstring& folder, std::wstring& descriptor)
{
    PSECURITY_DESCRIPTOR sd = NULL;
    PSID owner = NULL;
    PACL dacl = NULL;
    DWORD needed = 0;
    // With no buffer this call only reports the size needed; a size still at 0 means the folder's
    // security cannot be read at all.
    GetFileSecurityW(folder.c_str(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, NULL, 0, &needed);
    if (needed == 0)
        return false;
    std::vector<BYTE> buffer(needed);
    sd = buffer.data();
    // Only owner and access list are asked for, the same two parts RelayFolderDescriptor spells
    // out, since PrepareFolder compares the two strings whole. The descriptor lives in the vector,
    // so only the converted text is freed.
    if (!GetFileSecurityW(folder.c_str(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, sd, needed, &needed))
        return false;
    (void)owner;
    (void)dacl;
    LPWSTR text = NULL;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                              &text, NULL))
        return false;
    descriptor = text;
    LocalFree(text);
    return true;
}

bool WriteRealSecurity(const std::wstring& folder, const std::wstring& descriptor)
{
    PSECURITY_DESCRIPTOR sd = NULL;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor.c_str(), SDDL_REVISION_1, &sd, NULL))
        return false;
    const BOOL ok = SetFileSecurityW(folder.c_str(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, sd);
    LocalFree(sd);
    return ok != FALSE;
}

// The session whose user is asked: the one at the console (the service's own when none is).
DWORD UserSession()
{
    DWORD session = WTSGetActiveConsoleSessionId();
    // 0xFFFFFFFF means no session is attached to the console; session 0 is the last resort when
    // the process's own session cannot be found either.
    if (session == 0xFFFFFFFF && !ProcessIdToSessionId(GetCurrentProcessId(), &session))
        session = 0;
    return session;
}

// The user of the session as a SID string; the interactive users when the session's token
// cannot be had.
std::wstring SessionUserSid(DWORD session)
{
    std::wstring sid = L"IU";
    HANDLE token = NULL;
    // When the session's token is refused, the engine's own process token is used, and the SID is
    // then that of the account the engine runs under. "IU" stays only when neither token opens or
    // its user cannot be read.
    if (!WTSQueryUserToken(session, &token) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return sid;
    DWORD needed = 0;
    GetTokenInformation(token, TokenUser, NULL, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    LPWSTR text = NULL;
    if (needed && GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        sid = text;
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

// Deletes the files directly in the folder and leaves subfolders alone. A folder that holds one
// therefore survives RemoveDirectoryW, and PrepareFolder then fails with the code of
// CreateDirectoryW instead of using it.
void DeleteFolderFiles(const std::wstring& folder)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileW((folder + L"\\" + fd.cFileName).c_str());
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

// Makes the session's relay folder with its access list; a folder with another owner or other
// rights is emptied, removed and made again.
DWORD PrepareFolder(const std::wstring& folder, const std::wstring& descriptor)
{
    RelaySecurityReader reader = g_reader.load() ? g_reader.load() : ReadRealSecurity;
    RelaySecurityWriter writer = g_writer.load() ? g_writer.load() : WriteRealSecurity;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        std::wstring present;
        // The folder is kept only when it is a real directory, not a link, and its descriptor
        // matches character for character; one that cannot be read counts as different.
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && reader(folder, present) &&
            present == descriptor)
            return ERROR_SUCCESS;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            DeleteFolderFiles(folder);
            RemoveDirectoryW(folder.c_str());
        } else {
            DeleteFileW(folder.c_str());
        }
    }
    const size_t slash = folder.find_last_of(L'\\');
    // CreateDirectoryW makes just the last level, so the parents come first. If they cannot be
    // made, the call below fails and its code is returned.
    if (slash != std::wstring::npos)
        SvcCreateDirectory(0, ToUtf8(folder.substr(0, slash)).c_str(), TRUE);
    PSECURITY_DESCRIPTOR sd = NULL;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor.c_str(), SDDL_REVISION_1, &sd, NULL))
        return GetLastError();
    // The access list is given at creation, so the folder never exists with rights inherited from
    // its parent.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), sd, FALSE};
    const BOOL made = CreateDirectoryW(folder.c_str(), &sa);
    // Saved before LocalFree, which may change the last error.
    const DWORD error = made ? ERROR_SUCCESS : GetLastError();
    LocalFree(sd);
    if (!made)
        return error;
    // The folder already has its list from creation, so the writer's result does not decide the
    // outcome.
    writer(folder, descriptor);
    return ERROR_SUCCESS;
}

bool FileThere(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// The order and spelling of the entries matter, because PrepareFolder compares this text with what
// the reader returns. OICI passes the rights on to the question and signal files made inside, and
// P keeps the parent's entries out.
std::wstring RelayFolderDescriptor(const std::wstring& userSid)
{
    return L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;" + userSid + L")";
}

void SetRelayTiming(DWORD timeoutMs, DWORD pollMs)
{
    g_timeoutMs = timeoutMs;
    g_pollMs = pollMs;
}

void SetRelaySecurity(RelaySecurityReader reader, RelaySecurityWriter writer)
{
    g_reader = reader;
    g_writer = writer;
}

// Prepares the folder, writes the question, posts the notification and then polls on the job's own
// thread, which blocks until an answer, a stop or the time-out. Question and answer share
// TRelay.tmp, and TRelay.sig only says that the answer is complete. user and password change only
// when ERROR_SUCCESS is returned.
DWORD AskPasswordThroughTray(CEngineCore& core, CJobContext& job, std::wstring& user, std::wstring& password)
{
    const DWORD session = UserSession();
    char folderUtf8[SVC_MAX_PATH] = "";
    DWORD rc = SvcGetRelayFolder(session, folderUtf8);
    if (rc != ERROR_SUCCESS)
        return rc;
    const std::wstring folder = FromUtf8(folderUtf8);
    rc = PrepareFolder(folder, RelayFolderDescriptor(SessionUserSid(session)));
    if (rc != ERROR_SUCCESS)
        return rc;
    const std::wstring request = folder + L"\\TRelay.tmp", signal = folder + L"\\TRelay.sig";
    // Leftovers of an earlier question go first: an old signal file would end the wait at once and
    // have an old file read as the answer.
    DeleteFileW(request.c_str());
    DeleteFileW(signal.c_str());
    HSVCPROFILE profile = NULL;
    rc = SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, ToUtf8(request).c_str(), SVC_PROFILE_WRITE, &profile);
    if (rc != ERROR_SUCCESS)
        return rc;
    SvcBeginProfileUpdate(profile);
    SvcPutProfileString(profile, "RCTray", "User", ToUtf8(user).c_str());
    SvcPutProfileString(profile, "RCTray", "Job", "pswd");
    SvcEndProfileUpdate(profile);
    SvcReleaseProfile(profile);

    // Posted only after the profile is released, so a tray that reacts at once finds the whole
    // question.
    core.Events().Post(EVENT_RELAY_REQUEST, std::to_wstring(session));
    const DWORD timeout = g_timeoutMs.load() ? g_timeoutMs.load() : kDefaultTimeoutMs;
    const DWORD poll = g_pollMs.load() ? g_pollMs.load() : kDefaultPollMs;
    const ULONGLONG start = GetTickCount64();
    bool signalled = false;
    // The signal is looked for before the time and the stop request, so an answer that arrives
    // during the last sleep still counts. With the defaults that is at most about 2400 looks
    // (600000 / 250), and a stop is noticed within one poll interval.
    while (!(signalled = FileThere(signal)) && GetTickCount64() - start < timeout && !job.StopRequested())
        Sleep(poll);

    // These codes stand unless the answer changes them. A signal whose answer is a refusal, or
    // cannot be read for a reason other than invalid data, stays ERROR_CANCELLED; a stopped job
    // without a signal returns ERROR_TIMEOUT, like a real time-out.
    rc = signalled ? ERROR_CANCELLED : ERROR_TIMEOUT;
    if (signalled) {
        SvcRelayAnswer answer;
        std::wstring why;
        const DWORD read = SvcReadRelayAnswer(request.c_str(), answer, why);
        if (read == ERROR_INVALID_DATA) {
            job.Warning(L"The answer to the password question cannot be used: " + why);
            rc = ERROR_INVALID_DATA;
        } else if (read == ERROR_SUCCESS && answer.answered) {
            // An answer without a user name keeps the name the caller asked about.
            if (!answer.user.empty())
                user = answer.user;
            // Swapping hands the password over without making another copy of it.
            password.swap(answer.password);
            rc = ERROR_SUCCESS;
        }
        // After the swap this string holds what the caller's password held before; after a refusal
        // or a failed read it holds whatever the reader left there. An empty string wipes zero
        // bytes.
        SecureZeroMemory(&answer.password[0], answer.password.size() * sizeof(wchar_t));
    }
    // Reached with or without an answer, so the file that carried the password does not outlast
    // the question.
    DeleteFileW(request.c_str());
    DeleteFileW(signal.c_str());
    return rc;
}

} // namespace vyxeng
