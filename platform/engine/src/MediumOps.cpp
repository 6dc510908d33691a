// Whole-medium work: names, erase, format, import.
#include "MediumOps.h"
#include "EngineText.h"

#include <map>

namespace vyxeng {

// The three fields are copied first, then the empty ones get defaults, and only then are name and
// extension checked, so a device name used as the default must itself be a plain file name. With
// device name "Store1" and nothing given by the caller, out.file becomes "Store1.qzd" in the
// folder that ResolveUnit finds. A failure can leave out partly filled; use it only on
// ERROR_SUCCESS.
DWORD ReadMediumName(CEngineCore& core, const DeviceRecord& device, const JBR_MEDIAINFO& info, MediumName& out)
{
    DWORD rc = ReadField(info.mediaName, out.name);
    if (rc == ERROR_SUCCESS)
        rc = ReadField(info.mediaExt, out.ext);
    if (rc == ERROR_SUCCESS)
        rc = ReadField(info.deviceUnit, out.unit);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (out.name.empty()) {
        if (device.devtype == JBR_DEVTYPE_FOLDER || device.devtype == JBR_DEVTYPE_NETWORK)
            return JBR_E_INVALID_ARGUMENT;  // media of folder devices are named by the job
        out.name = device.name;
    }
    if (out.ext.empty())
        out.ext = L"qzd";
    if (!IsPlainFileName(out.name) || !IsPlainFileName(out.ext))
        return JBR_E_INVALID_ARGUMENT;
    rc = core.ResolveUnit(device, out.unit, out.folder);
    if (rc != ERROR_SUCCESS)
        return rc;
    out.file = JoinPath(out.folder, out.name + L"." + out.ext);
    return ERROR_SUCCESS;
}

DWORD EraseDevice(CEngineCore& core, const DeviceRecord& device, bool full)
{
    if (core.HasStoresOn(device.number))
        return JBR_E_BUSY;
    std::shared_ptr<CCatalogue> catalogue = core.Catalogue(device.number);
    std::vector<MediaRow> media;
    {
        // The lock covers only the copying of the list; the waiting and wiping below run without
        // it.
        std::lock_guard<std::mutex> cl(catalogue->Lock());
        media = catalogue->ListMedia();
    }
    // Every medium is held against writers before anything is erased.
    std::vector<std::unique_ptr<CMediumLock>> locks;
    // locks[i] belongs to media[i]; the last loop relies on this pairing. A medium that cannot be
    // taken ends the call while all media and the catalogue are still as they were.
    for (const MediaRow& m : media) {
        locks.push_back(std::unique_ptr<CMediumLock>(new CMediumLock()));
        const DWORD rc = locks.back()->Take(m.file);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    // Only a full erase overwrites the records; otherwise the files are just removed below. A file
    // without a medium header is not overwritten.
    if (full) {
        for (const auto& l : locks)
            if (l->Held() && HasMediumHeader(l->Bytes())) {
                const DWORD rc = WipeMedium(l->Bytes());
                if (rc != ERROR_SUCCESS)
                    return rc;
            }
    }
    {
        // The rows go before the files, so a stop between the two leaves files that no row names,
        // not rows whose file has been removed.
        std::lock_guard<std::mutex> cl(catalogue->Lock());
        catalogue->ClearAll();
    }
    for (size_t i = 0; i < media.size(); ++i) {
        // Asked before Release, because the header is read through the bytes the lock holds. A
        // file without a medium header stays on the disk although the catalogue is cleared.
        const bool ours = locks[i]->Held() && HasMediumHeader(locks[i]->Bytes());
        locks[i]->Release();
        if (ours)
            RemoveMedium(media[i].file);
    }
    core.Events().Post(EVENT_MEDIA_CHANGED);
    return ERROR_SUCCESS;
}

DWORD FormatMedium(CEngineCore& core, const DeviceRecord& device, const JBR_MEDIAINFO& info)
{
    MediumName name;
    DWORD rc = ReadMediumName(core, device, info, name);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Hold the medium (or make it: one file) against writers; one that exists keeps its layout.
    CMediumBytes file;
    rc = file.OpenForWriting(name.file, true);
    // JBR_E_DAMAGED here means that something which does not open as a medium already has this
    // name, so the caller is told the name is taken.
    if (rc != ERROR_SUCCESS)
        return rc == JBR_E_DAMAGED ? JBR_E_EXISTS : rc;
    const bool created = file.Made();
    // An existing file of size 0 passes and gets a header; one with bytes must already start as a
    // medium.
    if (!created && file.Size() > 0 && !HasMediumHeader(file))
        return JBR_E_EXISTS;  // someone else's file
    std::shared_ptr<CCatalogue> catalogue = core.Catalogue(device.number);
    // One value serves twice: as the creation time and, when the caller gives no volID, as the
    // number asked of NewVolId.
    const LONGLONG when = info.creationTime > 0 ? info.creationTime : Now();
    try {
        // Held from dropping the old row to adding the new one, so that no other user of the
        // catalogue sees the medium between the two.
        std::lock_guard<std::mutex> cl(catalogue->Lock());
        MediaRow old;
        if (catalogue->FindMedia(name.file, old))
            catalogue->DeleteMedia(old.id);
        MediaRow m;
        m.name = name.name;
        m.ext = name.ext;
        m.unit = name.unit;
        m.file = name.file;
        m.created = when;
        m.volId = catalogue->NewVolId(info.volID > 0 ? info.volID : when);
        m.format = info.iMediaFormat;
        // The volume number must be settled by now because the header carries it. The row is added
        // only after the header was written.
        rc = WriteFreshMedium(file, m.volId, m.created);
        if (rc == ERROR_SUCCESS)
            catalogue->AddMedia(m);
    } catch (...) {
        // The file is closed before it is removed, and removed only when this call made it; a
        // medium that was there before stays on the disk. The failure path below keeps the same
        // rule.
        file.Close();
        if (created)
            RemoveMedium(name.file);
        throw;
    }
    file.Close();
    if (rc != ERROR_SUCCESS) {
        if (created)
            RemoveMedium(name.file);
        return rc;
    }
    core.Events().Post(EVENT_MEDIA_CHANGED);
    return ERROR_SUCCESS;
}

DWORD ImportMedium(CEngineCore& core, const DeviceRecord& device, JBR_MEDIAINFO& info)
{
    MediumName name;
    DWORD rc = ReadMediumName(core, device, info, name);
    if (rc != ERROR_SUCCESS)
        return rc;
    CMediumFile medium;
    rc = medium.OpenForReading(name.file);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::shared_ptr<CCatalogue> catalogue = core.Catalogue(device.number);
    // Held until the return, so the whole walk runs under the catalogue's lock and a large medium
    // keeps other users of this catalogue waiting.
    std::lock_guard<std::mutex> cl(catalogue->Lock());
    MediaRow m;
    // A medium the catalogue already lists keeps its row and only gains sessions; a new row takes
    // its creation time and number from the file's header.
    if (!catalogue->FindMedia(name.file, m)) {
        m.name = name.name;
        m.ext = name.ext;
        m.unit = name.unit;
        m.file = name.file;
        m.created = medium.Created();
        m.volId = catalogue->NewVolId(medium.VolId());
        m.id = catalogue->AddMedia(m);
        catalogue->GetMedia(m.id, m);
    }
    std::map<long, long long> sessions;  // backup time -> session being imported
    std::map<long, bool> known;          // backup times the catalogue already has
    for (const SessionRow& s : catalogue->ListSessions(m.id))
        known[s.setId] = true;
    std::vector<PendingObject> batch;
    long long batchSession = 0;
    LONGLONG batchTime = 0;
    // AddObjects takes one session and one backup time for the whole batch, so this must run
    // before batchSession or batchTime change.
    auto flush = [&] {
        if (!batch.empty())
            catalogue->AddObjects(batchSession, batchTime, batch);
        batch.clear();
    };
    DWORD failure = ERROR_SUCCESS;
    rc = medium.Walk(
        [&](const MediumSessionRecord& r) {
            // Sessions and objects are matched by this same narrowed backup time, here and in the
            // object callback, so both casts must stay alike.
            const long setId = static_cast<long>(r.backupTime);
            // A session the catalogue has is not entered in sessions, so its objects are passed
            // over too, and importing a medium twice adds nothing the second time.
            if (known.count(setId) || sessions.count(setId))
                return true;
            SessionRow s;
            s.media = m.id;
            s.setId = setId;
            s.created = r.created;
            s.name = r.name;
            s.type = r.type;
            s.state = SESSION_COMPLETE;
            // The flags are separate bits: 3 sets both encrypted and rekovo.
            s.encrypted = (r.flags & 1) ? 1 : 0;
            s.rekovo = (r.flags & 2) ? 1 : 0;
            sessions[setId] = catalogue->AddSession(s);
            if (r.coding.method != 0)
                catalogue->SetSessionCoding(sessions[setId], r.coding);
            return true;
        },
        [&](const MediumObjectRecord& o) {
            auto it = sessions.find(static_cast<long>(o.backupTime));
            if (it == sessions.end())
                return true;  // a session the catalogue has already, or one without its record
            // A batch ends when the session changes or at 1000 objects: 2500 objects of one
            // session go out as 1000, 1000 and, by the flush after the walk, 500. For the first
            // object the batch is empty and flush adds nothing.
            if (it->second != batchSession || batch.size() >= 1000) {
                flush();
                batchSession = it->second;
                batchTime = o.backupTime;
            }
            PendingObject p;
            // An unusable path is remembered but does not stop the walk, so the remaining objects
            // are still imported.
            if (SplitObjectPath(o.path, p.names) != ERROR_SUCCESS || p.names.empty()) {
                failure = JBR_E_DAMAGED;
                return true;
            }
            p.attrib = o.attributes;
            p.mtime = o.modifyTime;
            p.size = o.size < 0 ? 0 : o.size;
            p.position = o.position;
            batch.push_back(p);
            return true;
        });
    // Runs even when the walk failed, so the objects read before the failure are kept in the
    // catalogue. The walk's own error takes precedence over a bad path.
    flush();
    if (rc == ERROR_SUCCESS)
        rc = failure;
    catalogue->GetMedia(m.id, m);
    FillMedia(core, device, m, info);
    core.Events().Post(EVENT_MEDIA_CHANGED);
    return rc;
}

} // namespace vyxeng
