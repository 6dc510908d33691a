// The commands before and after a job, run under the job's account.
#include "JobCommands.h"
#include "JobAccount.h"
#include "JobContext.h"

#include "CJobScript.h"
#include "JbrRecords.h"
#include "Vyxw32sup.h"

#include <vector>

namespace vyxeng {

namespace {

// Picks the command texts out of a job's script and runs one of them to its end under the job's
// account. CommandsOf yields the texts and the word the log uses for the job; RunJobCommand takes
// one text, starts it with the account's token and polls the process until it exits, a stop is
// requested on the job context or the time-out passes. What happened goes to the context's log,
// whose error and warning counts later settle the job's outcome.
const DWORD kDefaultCommandTimeoutSeconds = 3600;
const DWORD kCommandPollMs = 100;

// Gives the time-out in milliseconds. A configured value counts only from 1 to 86399 seconds
// (below 3600 * 24); for 0, a larger number or a failed read the hour stays. The largest, 86399 *
// 1000 = 86399000, still fits a DWORD.
DWORD CommandTimeoutMs()
{
    DWORD seconds = kDefaultCommandTimeoutSeconds;
    HSVCPROFILE profile = NULL;
    if (SvcAllocateSystemProfile(&profile) == ERROR_SUCCESS) {
        char section[64] = "";
        DWORD value = 0;
        if (SvcGetMessage(0x10012, section) == ERROR_SUCCESS &&
            SvcGetProfileDword(profile, section, "CommandTimeout", 0, &value) == ERROR_SUCCESS && value > 0 &&
            value < kDefaultCommandTimeoutSeconds * 24)
            seconds = value;
        SvcReleaseSystemProfile(profile);
    }
    return seconds * 1000;
}

std::wstring Code(DWORD code)
{
    wchar_t text[32];
    swprintf(text, 32, L"%lu", static_cast<unsigned long>(code));
    return text;
}

} // namespace

JobCommands CommandsOf(const CJobScript& script)
{
    JobCommands commands;
    switch (script.JobType) {
    case Backup:
        commands.before = script.BackupRunBefore.GetString();
        commands.after = script.BackupRunAfter.GetString();
        commands.what = L"backup";
        break;
    case Restore:
        commands.before = script.RestoreRunBefore.GetString();
        commands.after = script.RestoreRunAfter.GetString();
        commands.what = L"restore";
        break;
    case Copy:
        commands.before = script.CopyRunBefore.GetString();
        commands.after = script.CopyRunAfter.GetString();
        commands.what = L"copy";
        break;
    default:
        break;
    }
    // Blanks alone are no command.
    for (std::wstring* text : {&commands.before, &commands.after})
        if (text->find_first_not_of(L" \t") == std::wstring::npos)
            text->clear();
    return commands;
}

bool RunJobCommand(CJobContext& ctx, const CJobAccount& account, const std::wstring& command, const std::wstring& what,
                   bool before)
{
    const std::wstring label = std::wstring(L"The command ") + (before ? L"before" : L"after") + L" the " + what + L" (" +
                               command + L")";
    // An error raises the context's error count and a warning only its warning count, so a failed
    // command after the job cannot by itself make the outcome OUTCOME_ERRORS.
    auto fail = [&](const std::wstring& text) {
        if (before)
            ctx.Error(text + L"; the " + what + L" did not run");
        else
            ctx.Warning(text);
        return false;
    };
    // An account without a token stands for this process's own rights (SetOwnRights), which a
    // command must not get.
    if (!account.Token())
        return fail(label + L" has no account to run under");
    // CreateProcessAsUserW may write into its command line, so it gets a writable, null-terminated
    // copy instead of the const string.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    SetLastError(ERROR_SUCCESS);
    if (!CreateProcessAsUserW(account.Token(), NULL, line.data(), NULL, NULL, FALSE, CREATE_NO_WINDOW, NULL, NULL, &si,
                              &pi)) {
        const DWORD rc = GetLastError();
        return fail(label + L" could not be started as " + account.Name() + L" (code " + Code(rc) + L")");
    }
    CloseHandle(pi.hThread);
    ctx.Info(label + L" runs as " + account.Name());
    const DWORD timeout = CommandTimeoutMs();
    const ULONGLONG start = GetTickCount64();
    DWORD waited = WAIT_TIMEOUT;
    bool stopped = false;
    while (waited == WAIT_TIMEOUT) {
        // The short wait lets a stop be noticed within about 100 ms. After a stop or the time-out
        // the loop is left with `waited` still WAIT_TIMEOUT, and `stopped` tells the two apart
        // below.
        waited = WaitForSingleObject(pi.hProcess, kCommandPollMs);
        if (waited != WAIT_TIMEOUT)
            break;
        if (ctx.StopRequested()) {
            stopped = true;
            break;
        }
        if (GetTickCount64() - start >= timeout)
            break;
    }
    if (waited != WAIT_OBJECT_0) {
        // TerminateProcess only starts the ending, so the process gets up to 5 seconds to be gone;
        // the limit keeps the job from hanging here.
        TerminateProcess(pi.hProcess, ERROR_TIMEOUT);
        WaitForSingleObject(pi.hProcess, 5000);
        CloseHandle(pi.hProcess);
        if (stopped) {
            // A stop is a warning also for a command before the job, so it does not go through
            // `fail`.
            ctx.Warning(label + L" was ended: the job was stopped");
            return false;
        }
        if (waited == WAIT_FAILED)
            return fail(label + L" could not be waited for");
        return fail(label + L" did not end within " + Code(timeout / 1000) + L" seconds and was ended");
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hProcess);
    if (exitCode != 0)
        return fail(label + L" ended with exit code " + Code(exitCode));
    ctx.Info(label + L" ended with exit code 0");
    return true;
}

} // namespace vyxeng
