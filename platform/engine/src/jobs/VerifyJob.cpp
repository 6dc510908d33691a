// Verify jobs: the stored objects of a session compared with their sources (read from the
// session's media directly, each medium opened once).
#include "Jobs.h"
#include "../ControlHelpers.h"
#include "../EngineText.h"

#include "CJobScript.h"

namespace vyxeng {

// The result tells whether the comparison could be made, not whether the files were equal:
// differing files still give ERROR_SUCCESS and show only in the log. With asJob false the whole
// session is compared, without the script's selection and without progress counts.
DWORD VerifySession(CJobContext& job, const JBR_DEVICE& device, const SdsId& session, bool asJob, int* failures)
{
    int unreadable = 0;
    DeviceRecord d;
    std::shared_ptr<CCatalogue> catalogue;
    MediaRow m;
    SessionRow s;
    // A copy, since ResolveSession takes the id through a pointer and the caller's is const.
    SdsId id = session;
    DWORD rc = ResolveSession(job.Core(), device.hSDD, &id, d, catalogue, m, s);
    if (rc != ERROR_SUCCESS) {
        job.Error(L"The session to verify is not on the device (" + CodeText(rc) + L")");
        return rc;
    }
    CatalogueView view;
    view.session = s.id;
    CMediumReader reader(catalogue);
    rc = reader.OpenKeys(job, std::set<long long>{s.id});
    if (rc != ERROR_SUCCESS)
        return rc;
    const bool useSelection = asJob && job.Script().HasSelection();
    job.BeginStep(L"Verifying");
    int differing = 0, verified = 0;
    WalkCatalogue(job, *catalogue, view, [&](const StoredItem& item) -> bool {
        if (useSelection) {
            // The order of these tests matters. An excluded folder is left out before the
            // container test, so nothing below it is visited; a folder that is merely unselected
            // is still entered.
            const unsigned long state = StoredState(job, item);
            if (state == SEL_STATE_EXCLUDED)
                return false;
            if (item.container)
                return true;  // what lies below may be selected
            if ((state & SEL_STATE_SELECTED) != SEL_STATE_SELECTED && state != SEL_STATE_BY_FILTER)
                return false;
        }
        if (item.container)
            return true;
        // Asked before the counts below, so a file that is passed over here is not added to the
        // selected ones.
        if (!job.ProceedWith(item.path))
            return false;
        if (asJob) {
            job.AddSelected(1, item.size);
            job.SetCurrent(item.path, item.size);
        }
        DWORD r = ERROR_SUCCESS;
        // A negative position marks an object stored without data. It ends as good in the switch
        // below but is not counted as verified.
        if (item.position < 0) {
            r = JBR_E_NO_DATA;
        } else if (CMediumFile* medium = reader.For(item.session, r)) {
            HANDLE source = INVALID_HANDLE_VALUE;
            r = OpenForReading(item.path, source);
            if (r == ERROR_SUCCESS) {
                LARGE_INTEGER size;
                // The cheap test comes first: a stored size of 1000 against a source of 1200 is a
                // mismatch without reading either. When the size cannot be had, the contents are
                // compared all the same.
                if (GetFileSizeEx(source, &size) && size.QuadPart != item.size)
                    r = JBR_E_VERIFY_MISMATCH;
                else
                    r = medium->CompareObject(item.position, source, nullptr, reader.Coder(item.session));
                CloseHandle(source);
            }
        }
        bool good = false;
        switch (r) {
        case ERROR_SUCCESS:
            good = true;
            ++verified;
            job.Detail(L"Verified " + item.path);
            break;
        case JBR_E_VERIFY_MISMATCH:
            ++differing;
            job.Warning(L"Differs from its stored copy: " + item.path);
            break;
        // A source that is gone or in use says nothing about the stored copy, so it is a warning
        // and does not raise the unreadable count; the object is still reported as not good.
        case JBR_E_UNKNOWN_OBJECT:
            job.Warning(L"The source is gone: " + item.path);
            break;
        case JBR_E_BUSY:
            job.Warning(L"The source is in use by another program: " + item.path);
            break;
        case JBR_E_NO_DATA:
            good = true;  // stored without data: nothing to compare
            break;
        case JBR_E_DAMAGED:
            ++unreadable;
            job.Error(L"The stored copy is damaged (it fails its check): " + item.path);
            break;
        default:
            ++unreadable;
            job.Error(L"The stored copy cannot be read: " + item.path + L" (" + CodeText(r) + L")");
            break;
        }
        if (asJob)
            job.ObjectDone(item.size, good);
        return false;
    });
    job.EndStep();
    job.Info(L"Verified " + std::to_wstring(verified) + L" files, " + std::to_wstring(differing) +
             L" differ from their sources");
    // Only damaged or unreadable stored copies are handed back, not differing files. The early
    // returns above leave the caller's value untouched.
    if (failures)
        *failures = unreadable;
    return ERROR_SUCCESS;
}

// Settles which session is meant, then leaves the comparing to VerifySession.
DWORD RunVerify(CJobContext& job)
{
    const CJobScript& script = job.Script();
    JBR_DEVICE device;
    DWORD rc = FindJobDevice(job, device);
    if (rc != ERROR_SUCCESS)
        return rc;
    SdsId session = script.SessionId;
    if (IsZeroId(session)) {
        // The newest session of the device (of the job's medium, when it names one).
        DeviceRecord record;
        if (!job.Core().GetDevice(DeviceNumber(device), record))
            return JBR_E_UNKNOWN_DEVICE;
        std::shared_ptr<CCatalogue> catalogue = job.Core().Catalogue(record.number);
        // Held to the end of this block only, so it is released before VerifySession uses the
        // catalogue.
        std::lock_guard<std::mutex> cl(catalogue->Lock());
        SessionRow newest;
        for (const MediaRow& m : catalogue->ListMedia()) {
            if (!script.MediaName.IsEmpty() && !SameText(m.name, script.MediaName.GetString()))
                continue;
            // Sessions still being written are passed over. With equal set numbers the later one
            // listed wins: of 4, 7 and 7 the second 7 is taken.
            for (const SessionRow& s : catalogue->ListSessions(m.id))
                if (s.state != SESSION_WRITING && s.setId >= newest.setId)
                    newest = s;
        }
        // The row keeps id 0 when no session matched, also when the medium named in the script is
        // not among those listed.
        if (!newest.id) {
            job.Error(L"The device holds no session to verify");
            return JBR_E_UNKNOWN_SESSION;
        }
        session = SessionId(record, newest);
        job.Info(L"Verifying session " + newest.name);
    }
    job.SetState(JOB_RUNNING);
    job.SetTask(L"Verifying");
    return VerifySession(job, device, session, true);
}

} // namespace vyxeng
