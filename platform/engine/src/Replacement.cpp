// Overwrites that keep a medium's earlier sessions until the new session is complete.
#include "Replacement.h"
#include "EngineCore.h"
#include "EngineText.h"

#include <map>
#include <mutex>

namespace vyxeng {

namespace {

void (*g_commitHook)(const wchar_t*) = nullptr;
std::mutex g_heldLock;
// Keyed by device number and session, guarded by g_heldLock.
std::map<std::pair<DWORD, long long>, std::shared_ptr<PendingReplacement>> g_held;

} // namespace

void SetReplacementCommitHook(void (*hook)(const wchar_t* stagingFile))
{
    g_commitHook = hook;
}

std::wstring StagingFileOf(const std::wstring& mediumFile)
{
    return mediumFile + L".~vyxnew";
}

// For a staged session the catalogue transaction is the turning point: a failure before it is
// abandoned, one after it leaves a committed replacement to be finished later. The order is
// therefore commit, put the file in place, then forget the replacement.
DWORD CommitReplacement(CEngineCore& core, PendingReplacement& r)
{
    DWORD rc = ERROR_SUCCESS;
    try {
        std::lock_guard<std::mutex> cl(r.catalogue->Lock());
        if (r.staging)
            r.catalogue->CommitReplacement(r.staging);
        else
            r.catalogue->DropSessionsBut(r.target, r.session);
    } catch (const CSqlError& e) {
        rc = e.EngineCode();
    }
    if (rc == ERROR_SUCCESS && r.staging) {
        if (g_commitHook)
            g_commitHook(r.stagingFile.c_str());
        // The hold must go first, since a medium that is held open cannot be renamed over.
        r.targetLock.Release();
        if (PlaceMedium(r.stagingFile, r.targetFile)) {
            try {
                std::lock_guard<std::mutex> cl(r.catalogue->Lock());
                r.catalogue->EndReplacement(r.staging);
            } catch (const CSqlError&) {
                // The next opening finds the file in place and forgets the replacement.
            }
        } else {
            rc = JBR_E_IO;
        }
    }
    if (rc != ERROR_SUCCESS && r.staging) {
        // Not committed: nothing of the medium changed.
        bool committed = true;
        // The state is read back instead of being inferred from rc. If it cannot be read,
        // committed stays true and the staging file is kept, because for a committed replacement
        // that file is the only place that holds the new session's data.
        try {
            std::lock_guard<std::mutex> cl(r.catalogue->Lock());
            for (const ReplacementRow& row : r.catalogue->ListReplacements())
                if (row.staging == r.staging)
                    committed = row.state == REPLACEMENT_COMMITTED;
        } catch (const CSqlError&) {
        }
        if (!committed)
            AbandonReplacement(core, r);
    }
    r.targetLock.Release();
    core.Events().Post(EVENT_MEDIA_CHANGED);
    return rc;
}

// With staging 0 there is no row or file to drop, and only the hold on the medium ends.
void AbandonReplacement(CEngineCore& core, PendingReplacement& r)
{
    if (r.staging) {
        try {
            std::lock_guard<std::mutex> cl(r.catalogue->Lock());
            r.catalogue->AbandonReplacement(r.staging);
        } catch (const CSqlError&) {
            // Left for the catalogue's next opening, which abandons it.
        }
        RemoveMedium(r.stagingFile);
    }
    r.targetLock.Release();
    core.Events().Post(EVENT_MEDIA_CHANGED);
}

// A second replacement held under the same device and session takes the first one's place.
void HoldReplacement(const std::shared_ptr<PendingReplacement>& r)
{
    std::lock_guard<std::mutex> guard(g_heldLock);
    g_held[std::make_pair(r->device, r->session)] = r;
}

// The entry is removed as it is handed out, so one caller gets it and later ones get nullptr.
std::shared_ptr<PendingReplacement> TakeReplacement(DWORD device, long long session)
{
    std::lock_guard<std::mutex> guard(g_heldLock);
    auto it = g_held.find(std::make_pair(device, session));
    if (it == g_held.end())
        return nullptr;
    std::shared_ptr<PendingReplacement> r = it->second;
    g_held.erase(it);
    return r;
}

bool RecoverReplacements(CCatalogue& catalogue, long long target)
{
    bool finished = true;
    for (const ReplacementRow& r : catalogue.ListReplacements()) {
        if (target && r.target != target)
            continue;
        if (r.state == REPLACEMENT_COMMITTED) {
            // With a target, a committed replacement is only reported as unfinished, not
            // attempted. Without one, a missing staging file means it was already put in place, so
            // just the row is left to end.
            if (target || (MediumExists(r.stagingFile) && !PlaceMedium(r.stagingFile, r.targetFile))) {
                finished = false;  // (a writer that holds the medium cannot rename over it)
                continue;
            }
            catalogue.EndReplacement(r.staging);
            continue;
        }
        // This test is skipped with a target because the caller's own hold on that medium already
        // rules out another writer.
        if (!target) {
            // A writer that still holds its staging medium is at work (in another process).
            if (MediumHeldByWriter(r.stagingFile))
                continue;
        }
        catalogue.AbandonReplacement(r.staging);
        RemoveMedium(r.stagingFile);
    }
    return finished;
}

} // namespace vyxeng
