// Retention jobs: the sessions of the job's device that its retention rules no longer keep are
// deleted.
//
// The rules (section "retention" of the script):
//   GroomSelectType   0 by age, 1 by count, 2 by both (a session goes only when both rules let it go)
//   GroomCount        sessions kept by the count rule (the newest ones)
//   GroomOnWarnings/GroomMaxWarnings, GroomOnErrors/GroomMaxErrors
//                     part of the count rule: a session whose job had more warnings (errors) than
//                     the maximum is let go and takes no place among the kept ones; a session whose
//                     counts are not known (written before they were recorded, or read back from
//                     its medium) counts as one without any
//   GroomAgeNum/Type  sessions younger than this are kept by the age rule; units 0 hours, 1 days,
//                     2 weeks, 3 months, 4 years
//   GroomBackupType   which sessions the rules look at: 0 full, 1 incremental and differential, 2 all
//   GroomDeleteFull   0: full sessions are never deleted
//   GroomOnName       when set, only sessions of that name
//   GroomMediaType    the devices the job works on: 0 removable media (a folder on a removable
//                     drive), 1 online media (the online, web and FTP stores), 2 all; a job whose
//                     device is of another kind removes nothing
//   GroomReadOnly     0: a session whose medium file is read-only is kept
//   GroomBkpMustGo    0: sessions are removed only from a medium all of whose sessions go (a
//                     medium that stays in use keeps every session); 1: also from media in use
// The job's medium (MediaName), when the script names one, limits the rules to it. A full session
// that a kept incremental or differential session of its medium builds on is kept, and so is an
// incremental one that a kept later incremental needs: deleting them would make kept backups
// useless.
#include "Jobs.h"
#include "../ControlHelpers.h"
#include "../EngineText.h"

#include "CJobScript.h"

#include <algorithm>

namespace vyxeng {

namespace {

LONGLONG AgeSeconds(int number, int unit)
{
    static const LONGLONG kUnits[] = {3600LL, 86400LL, 7 * 86400LL, 30 * 86400LL, 365 * 86400LL};
    if (unit < 0 || unit > 4)
        unit = 3;
    return static_cast<LONGLONG>(number < 1 ? 1 : number) * kUnits[unit];
}

struct Candidate
{
    SessionRow session;
    bool go = false;
    std::wstring fault;  // why the count rule lets it go whatever its place
};

// What makes the count rule let a session go whatever its place: more warnings or errors than
// the rules allow. Empty when nothing does.
std::wstring CountFault(const CJobScript& script, const SessionRow& session)
{
    struct Rule
    {
        int on, most;
        long had;
        const wchar_t* what;
    } rules[] = {{script.GroomOnWarnings, script.GroomMaxWarnings, session.warnings, L"warnings"},
                 {script.GroomOnErrors, script.GroomMaxErrors, session.errors, L"errors"}};
    for (const Rule& r : rules) {
        const long most = r.most > 0 ? r.most : 0;
        if (r.on && r.had > most)
            return L"its job had " + std::to_wstring(r.had) + L" " + r.what + L", more than the " + std::to_wstring(most) +
                   L" the rules allow";
    }
    return std::wstring();
}

enum RetentionMedia
{
    RETENTION_REMOVABLE = 0,
    RETENTION_ONLINE = 1,
    RETENTION_ALL = 2
};

bool IsOnlineDevice(const DeviceRecord& record)
{
    return record.devtype == JBR_DEVTYPE_ONLINE || record.devtype == JBR_DEVTYPE_WEB || record.devtype == JBR_DEVTYPE_FTP;
}

bool IsRemovableDevice(const DeviceRecord& record)
{
    if (record.devtype != JBR_DEVTYPE_FOLDER || record.folder.size() < 2 || record.folder[1] != L':')
        return false;
    const std::wstring root = record.folder.substr(0, 2) + L"\\";
    const UINT type = GetDriveTypeW(root.c_str());
    return type == DRIVE_REMOVABLE || type == DRIVE_CDROM;
}

} // namespace

DWORD RunRetention(CJobContext& job)
{
    const CJobScript& script = job.Script();
    JBR_DEVICE device;
    DeviceRecord record;
    DWORD rc = FindJobDeviceRecord(job, device, record);
    if (rc != ERROR_SUCCESS)
        return rc;
    job.SetState(JOB_RUNNING);
    job.SetTask(L"Removing old backups");
    const int mediaType = script.GroomMediaType;
    if ((mediaType == RETENTION_REMOVABLE && !IsRemovableDevice(record)) ||
        (mediaType == RETENTION_ONLINE && !IsOnlineDevice(record))) {
        job.Info(std::wstring(L"The rules apply to ") +
                 (mediaType == RETENTION_REMOVABLE ? L"removable media" : L"online media") + L" only, and " +
                 device.name + L" is none: no session is removed");
        return ERROR_SUCCESS;
    }

    // Every finished session, per medium, oldest first.
    std::vector<std::vector<Candidate>> media;
    std::vector<bool> readOnly;  // per medium: its file is read-only
    std::vector<std::wstring> files;
    {
        std::shared_ptr<CCatalogue> catalogue = job.Core().Catalogue(record.number);
        std::lock_guard<std::mutex> cl(catalogue->Lock());
        for (const MediaRow& m : catalogue->ListMedia()) {
            if (!script.MediaName.IsEmpty() && !SameText(m.name, script.MediaName.GetString()))
                continue;
            std::vector<Candidate> sessions;
            for (const SessionRow& s : catalogue->ListSessions(m.id))
                if (s.state != SESSION_WRITING) {
                    Candidate c;
                    c.session = s;
                    sessions.push_back(c);
                }
            std::sort(sessions.begin(), sessions.end(),
                      [](const Candidate& a, const Candidate& b) { return a.session.setId < b.session.setId; });
            media.push_back(sessions);
            readOnly.push_back(IsReadOnlyMedium(m.file));
            files.push_back(m.file);
        }
    }

    // The sessions the rules look at, newest first.
    std::vector<Candidate*> ruled;
    for (auto& m : media)
        for (Candidate& c : m) {
            const bool full = c.session.type == L"F" || c.session.type.empty();
            if (script.GroomBackupType == 0 && !full)
                continue;
            if (script.GroomBackupType == 1 && full)
                continue;
            if (full && !script.GroomDeleteFull)
                continue;
            if (!script.GroomOnName.IsEmpty() && !SameText(c.session.name, script.GroomOnName.GetString()))
                continue;
            ruled.push_back(&c);
        }
    std::sort(ruled.begin(), ruled.end(),
              [](const Candidate* a, const Candidate* b) { return a->session.setId > b->session.setId; });
    const int selectType = script.GroomSelectType;
    const LONGLONG cutoff = Now() - AgeSeconds(script.GroomAgeNum, script.GroomAgeType);
    const size_t keepCount = script.GroomCount > 0 ? static_cast<size_t>(script.GroomCount) : 0;
    size_t counted = 0;  // sessions the count rule keeps so far
    for (Candidate* c : ruled) {
        if (selectType != 0)
            c->fault = CountFault(script, c->session);
        const bool beyondCount = !c->fault.empty() || counted++ >= keepCount;
        const bool tooOld = c->session.setId < cutoff;
        c->go = selectType == 0 ? tooOld : selectType == 1 ? beyondCount : (beyondCount && tooOld);
    }

    // Kept sessions keep what they build on.
    for (auto& m : media) {
        bool neededFull = false, neededIncremental = false;
        for (auto it = m.rbegin(); it != m.rend(); ++it) {
            const std::wstring& type = it->session.type;
            if (type == L"F" || type.empty()) {
                if (it->go && neededFull) {
                    it->go = false;
                    job.Info(L"Kept session " + it->session.name + L": later kept backups build on it");
                }
                neededFull = false;
                neededIncremental = false;
            } else {
                if (it->go && neededIncremental && type == L"I") {
                    it->go = false;
                    job.Info(L"Kept session " + it->session.name + L": later kept backups build on it");
                }
                if (!it->go) {
                    neededFull = true;
                    if (type == L"I")
                        neededIncremental = true;
                }
            }
        }
    }

    for (size_t i = 0; i < media.size(); ++i) {
        std::vector<Candidate>& m = media[i];
        const bool any = std::any_of(m.begin(), m.end(), [](const Candidate& c) { return c.go; });
        if (any && readOnly[i] && !script.GroomReadOnly) {
            for (Candidate& c : m)
                c.go = false;
            job.Info(L"Kept the sessions of a read-only medium: " + (m.empty() ? std::wstring() : m.front().session.name));
            continue;
        }
        if (any && readOnly[i]) {
            // Read-only backups go too: the medium's files are made writable for that.
            MakeMediumWritable(files[i]);
        }
        const bool all = std::all_of(m.begin(), m.end(), [](const Candidate& c) { return c.go; });
        if (any && !all && !script.GroomBkpMustGo) {
            for (Candidate& c : m)
                c.go = false;
            job.Info(L"Kept the sessions of a medium that stays in use (its newer sessions are kept): " + m.back().session.name);
        }
    }

    int removed = 0;
    for (auto& m : media)
        for (Candidate& c : m) {
            if (!c.go)
                continue;
            if (!job.ProceedWith(c.session.name))
                break;
            job.AddSelected(1, c.session.bytes);
            SdsId id = SessionId(record, c.session);
            rc = job.Control()->JbrSdsDeleteSession(device.hSDD, &id);
            if (rc == ERROR_SUCCESS) {
                ++removed;
                job.Info(L"Removed session " + c.session.name + L" (" + std::to_wstring(c.session.files) + L" files)" +
                         (c.fault.empty() ? std::wstring() : L": " + c.fault));
                job.ObjectDone(c.session.bytes, true);
            } else {
                job.Warning(L"Session " + c.session.name + L" could not be removed (" + CodeText(rc) + L")");
                job.ObjectDone(c.session.bytes, false);
            }
        }
    job.Info(L"Sessions removed: " + std::to_wstring(removed));
    return ERROR_SUCCESS;
}

} // namespace vyxeng
