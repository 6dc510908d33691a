// The options the engine does not carry out, named in the log of a job that sets them.
#include "Unapplied.h"
#include "JobContext.h"

#include "CJobScript.h"
#include "JbrRecords.h"

namespace vyxeng {

namespace {

// One row of the table below. It applies when jobType fits the job and the script's field holds
// the value asked for, and its text then goes to the log as it stands.
struct Unapplied
{
    int jobType;
    // A pointer to a member, so that one loop can read a different field of the script for each
    // row; the field must be a plain int.
    int CJobScript::*key;
    int setWhen;  // the key's value that asks for it (-1: any value but 0)
    const wchar_t* text;
};

const int kSnapshot = 3;

// VirusEnabled is one field for both job types, yet it has two rows, so that a restore that
// carries the value logs nothing. A row with job type -1 holds for every job.
const Unapplied kUnapplied[] = {
    {Backup, &CJobScript::BackupType, kSnapshot,
     L"The snapshot backup was not applied: it needs shadow copies, which the engine does not take; the job makes "
     L"a full backup"},
    {Backup, &CJobScript::BackupEnableVSS, -1,
     L"Open files through VSS was not applied: the engine takes no shadow copies; open files are read as they are "
     L"and a locked file is skipped with a warning"},
    {Copy, &CJobScript::CopyEnableVSS, -1,
     L"Open files through VSS was not applied: the engine takes no shadow copies; open files are read as they are "
     L"and a locked file is skipped with a warning"},
    {Backup, &CJobScript::BackupEjectMedia, -1, L"Eject media was not applied: the engine's devices have no media to eject"},
    {Restore, &CJobScript::RestoreEjectMedia, -1, L"Eject media was not applied: the engine's devices have no media to eject"},
    {Backup, &CJobScript::BackupDeviceDLMEnable, -1,
     L"The drive letter manager was not applied: the engine gives no drive letters to devices"},
    {Copy, &CJobScript::CopyDeviceDLMEnable, -1,
     L"The drive letter manager was not applied: the engine gives no drive letters to devices"},
    {Backup, &CJobScript::VirusEnabled, -1, L"The virus scan was not applied: the engine has no virus scanner"},
    {Copy, &CJobScript::VirusEnabled, -1, L"The virus scan was not applied: the engine has no virus scanner"},
    {-1, &CJobScript::PrintLog, -1, L"Printing the log was not applied: the engine service prints nothing"},
};

} // namespace

void LogUnappliedOptions(CJobContext& job)
{
    const CJobScript& script = job.Script();
    for (const Unapplied& u : kUnapplied) {
        if (u.jobType != -1 && u.jobType != script.JobType)
            continue;
        const int value = script.*(u.key);
        // BackupType 3 matches its row exactly, while 1 or 2 logs nothing; a row with -1 is logged
        // for 1, 2 or any other value but 0.
        if (u.setWhen == -1 ? value != 0 : value == u.setWhen)
            job.Info(u.text);
    }
}

} // namespace vyxeng
