#pragma once
// The commands a job's script runs before and after the job (the Commands page).
//
// A command runs under the job's account (CreateProcessAsUserW with the account's token), never
// with the engine's own rights: a job that has commands and works with the engine's own rights
// is refused before anything runs. The job waits for each command, at most the command time-out
// (an hour; "CommandTimeout" seconds in the debug section of the system profile, for tests);
// a command that runs longer is ended. The log names each command with its exit code. A command
// before the job that cannot start, fails (exit code other than 0) or runs too long is an error
// and the job does not run; the command after the job runs whatever the job's result, and its
// failure is a warning.
#include <string>

class CJobScript;

namespace vyxeng {

class CJobContext;
class CJobAccount;

struct JobCommands
{
    std::wstring before, after;
    std::wstring what;  // "backup", "restore" or "copy"
    bool Any() const { return !before.empty() || !after.empty(); }
};

// The script's commands for its job type (none for other types).
JobCommands CommandsOf(const CJobScript& script);

// Runs one command; false when it could not start, failed or ran too long (logged), or when the
// job was stopped while it ran. `before` chooses the wording and whether a failure is an error.
bool RunJobCommand(CJobContext& ctx, const CJobAccount& account, const std::wstring& command, const std::wstring& what,
                   bool before);

} // namespace vyxeng
