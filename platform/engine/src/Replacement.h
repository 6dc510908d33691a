#pragma once
// Overwrites that keep a medium's earlier sessions until the new session is complete.
//
// The new session of an overwrite is written to a staging medium of its own (the file
// StagingFileOf(medium) beside the medium's file, a medium row the catalogue does not list),
// while the medium is held against other writers and stays as it was. Only when the writer
// commits (the session complete and, where the job verifies, verified) does one catalogue
// transaction drop the earlier sessions and move the new one to the medium; the staging medium then
// takes the medium's place (PlaceMedium: one rename for a medium of one file; the chunks, then the
// length file, for a medium in chunks, which the staging medium is as well). A writer that is
// stopped or fails abandons the replacement: the staging medium and its files go, the earlier
// sessions stay. One that is killed leaves a replacement whose writer is gone, which the
// catalogue's next opening abandons likewise; a committed replacement whose files had not yet all
// been put in place is finished there.
//
// On a remote store's medium (which lives in chunks on the server) the session is written after
// the earlier ones on the medium itself, and committing drops the earlier sessions from the
// catalogue; their data stays on the server.
#include "Catalogue.h"
#include "ControlHelpers.h"

#include <memory>
#include <string>

namespace vyxeng {

class CEngineCore;

// The name of the staging medium of a medium file (its file, or the name its chunks and length
// file are named by).
std::wstring StagingFileOf(const std::wstring& mediumFile);

// What a writer of an overwrite holds until the replacement is committed or abandoned.
struct PendingReplacement
{
    DWORD device = 0;
    std::shared_ptr<CCatalogue> catalogue;
    long long target = 0;     // the medium whose sessions are replaced
    long long staging = 0;    // its staging medium (0: the session is written on the medium itself)
    long long session = 0;    // the new session
    std::wstring targetFile, stagingFile;
    CMediumLock targetLock;   // staged: the medium, held against other writers meanwhile
};

// The earlier sessions go and the new session takes their place (staged: its file takes the
// medium file's name). JBR_E_IO when the file could not be renamed (the catalogue's next opening
// finishes it).
DWORD CommitReplacement(CEngineCore& core, PendingReplacement& r);
// The earlier sessions stay as they were; a staged session and its file go (a session written on
// the medium itself stays, as its writer marked it).
void AbandonReplacement(CEngineCore& core, PendingReplacement& r);

// A writer that decides after closing its store (a backup job verifies first) finds its
// replacement here by device and session; one nobody takes stays until the engine ends.
void HoldReplacement(const std::shared_ptr<PendingReplacement>& r);
std::shared_ptr<PendingReplacement> TakeReplacement(DWORD device, long long session);

// A test's look at a replacement just committed in the catalogue, before its file is renamed.
void SetReplacementCommitHook(void (*hook)(const wchar_t* stagingFile));

// At a catalogue's opening (the caller holds its lock): committed replacements are finished and
// those whose writer is gone (its staging file no longer held open) are abandoned. With target
// (by a writer that holds that medium, so that no other writer of a replacement of it is at
// work): its replacements that are not committed are abandoned. False when a committed
// replacement (of target, when given) could not be finished.
bool RecoverReplacements(CCatalogue& catalogue, long long target = 0);

} // namespace vyxeng
