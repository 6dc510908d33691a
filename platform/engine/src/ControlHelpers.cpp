// Records, identifiers and the medium lock of the entry points.
#include "ControlHelpers.h"
#include "CallerFiles.h"

#include <algorithm>
#include "EngineText.h"
#include "ScriptRules.h"

#include <time.h>

namespace vyxeng {

// Builds the records and identifiers the entry points return from catalogue rows, and turns
// identifiers handed back into rows again. The resolvers share one order: a null check, the device
// of the instance, the identifier's kind and device number, and last the row, read under the
// catalogue's lock. The rows of the synthetic medium and session are stored nowhere and are added
// up from the complete sessions at each request. The rest holds a medium against writers and
// converts times and script names.
bool RunsUnderWow64()
{
    BOOL wow64 = FALSE;
    typedef BOOL(WINAPI * IsWow64ProcessFunction)(HANDLE, PBOOL);
    IsWow64ProcessFunction isWow64 = reinterpret_cast<IsWow64ProcessFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
    // Where the export is missing the call is skipped, and the initial FALSE is the answer.
    if (isWow64)
        isWow64(GetCurrentProcess(), &wow64);
    return wow64 != FALSE;
}

// The volume number travels in the second word, but ResolveMedia goes by kind, device and row
// alone.
SdsId MediaId(const DeviceRecord& device, const MediaRow& media)
{
    return MakeId(JBR_ID_MEDIA, static_cast<DWORD>(media.volId), static_cast<ULONGLONG>(media.id), device.number);
}

SdsId SessionId(const DeviceRecord& device, const SessionRow& session)
{
    return MakeId(JBR_ID_SESSION, static_cast<DWORD>(session.media), static_cast<ULONGLONG>(session.id), device.number);
}

// Node 0 is the root of a store, which has no row of its own; JbrSdsGetObjectInfo takes the empty
// identifier as none given and goes by the path.
SdsId ObjectId(DWORD device, long long node)
{
    return node == 0 ? EmptyObjectId() : MakeId(JBR_ID_OBJECT, 0, static_cast<ULONGLONG>(node), device);
}

void FillMedia(CEngineCore& core, const DeviceRecord& device, const MediaRow& media, JBR_MEDIAINFO& out)
{
    // Zeroing first leaves the fields not set below at 0.
    ZeroMemory(&out, sizeof(out));
    out.version = 1;
    out.creationTime = media.created;
    out.volID = media.volId;
    out.bIsDeviceValid = 1;
    out.bIsDeviceBound = 1;
    CopyField(out.deviceClassId, device.cls);
    CopyField(out.deviceName, device.name);
    CopyField(out.deviceUnit, media.unit);
    out.deviceId = core.DeviceId(device);
    CopyField(out.mediaName, media.name);
    CopyField(out.mediaExt, media.ext);
    out.bFull = static_cast<BYTE>(media.full ? 1 : 0);
    out.iSequence = media.sequence;
    out.iMediaType = device.devtype;
    out.iMediaFormat = media.format;
    out.iTotalBackupSets = media.sessions;
    out.iTotalWrites = media.writes;
}

void FillSession(const MediaRow& media, const SessionRow& session, JBR_SESSIONINFO& out)
{
    ZeroMemory(&out, sizeof(out));
    out.version = 1;
    out.creationTime = session.created;
    out.volID = media.volId;
    out.setID = session.setId;
    out.StartingSeq = 1;
    out.EndingSeq = 1;
    out.BackupSetNumber = session.number;
    CopyField(out.BackupSetName, session.name);
    // The set identifier doubles as the backup time in seconds since 1970 and is shown in local
    // time. If the conversion fails, strBkpDate stays empty from the zeroing above.
    const __time64_t t = session.setId;
    struct tm local;
    if (_localtime64_s(&local, &t) == 0) {
        // Fourteen digits and the terminator: 5 March 2024, 14:07:09 gives "20240305140709"
        // (tm_year 124 + 1900, tm_mon 2 + 1).
        wchar_t date[15];
        swprintf(date, 15, L"%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                 local.tm_hour, local.tm_min, local.tm_sec);
        CopyField(out.strBkpDate, date);
    }
    CopyField(out.strBkpType, session.type);
    out.iRotSch = session.rotation;
    out.iSeqNo = 1;
    out.SetNumber = session.number;
    // A session still being written counts as partial too, not just one that ended so.
    out.iPartialRecInd = session.state == SESSION_COMPLETE ? 0 : 1;
    out.iRemovableMediaInd = 0;
    out.iMaxSeqNo = 1;
    out.iStatusInd = session.state;
    out.iActivity = session.activity;
    out.bEncrypted = static_cast<BYTE>(session.encrypted ? 1 : 0);
    out.iVolumesSpanned = 1;
    out.iTotalFiles = session.files;
    out.iTotalBytes = session.bytes;
    out.bRekovo = static_cast<BYTE>(session.rekovo ? 1 : 0);
    out.MediaMap[0] = media.volId;
}

void FillObject(const ObjectRow& row, const std::wstring& folderPath, JBR_OBJECTINFO& out)
{
    // Every field is set and each text ends at its terminator; the record is not zeroed first
    // (it is over 8 KB, and a listing fills one per object).
    out.isContainer = static_cast<BYTE>(row.container ? 1 : 0);
    CopyField(out.name, row.name);
    if (folderPath.empty()) {
        CopyField(out.path, row.name);
    } else {
        // "folder\\name" written in place (cut at the field's end as a copy of it would be).
        const size_t capacity = sizeof(out.path) / sizeof(out.path[0]);
        // One character is kept back for the terminator. With "C:\\a" and "b.txt", n is 4, the
        // separator goes to index 4, the name to 5 through 9 and the terminator to 10.
        size_t n = std::min(folderPath.size(), capacity - 1);
        wmemcpy(out.path, folderPath.data(), n);
        if (n < capacity - 1)
            out.path[n++] = L'\\';
        // n is at most capacity - 1 here, so the subtraction cannot wrap; a folder path that fills
        // the field leaves 0 characters for the name.
        const size_t name = std::min(row.name.size(), capacity - 1 - n);
        wmemcpy(out.path + n, row.name.data(), name);
        out.path[n + name] = L'\0';
    }
    out.attrib = row.attrib;
    out.modifyTime = row.mtime;
    out.numberVersions = row.versions;
    out.version = row.version;
    out.position = row.position;
    out.size = row.size;
}

DWORD ResolveMedia(CEngineCore& core, Instance instance, const SdsId* id, DeviceRecord& device,
                   std::shared_ptr<CCatalogue>& catalogue, MediaRow& media)
{
    if (!id)
        return JBR_E_INVALID_ARGUMENT;
    DWORD rc = core.ResolveDevice(instance, nullptr, device);
    if (rc != ERROR_SUCCESS)
        return rc;
    const IdLayout l = ReadId(*id);
    // The device comes from the instance alone, so an identifier made for another device is
    // refused here, before its row number could match an unrelated row of this catalogue.
    if (l.kind != JBR_ID_MEDIA || l.device != device.number)
        return JBR_E_UNKNOWN_MEDIA;
    catalogue = core.Catalogue(device.number);
    // The lock ends with this function, so the row is a snapshot that may be outdated when the
    // caller locks again.
    std::lock_guard<std::mutex> cl(catalogue->Lock());
    if (!catalogue->GetMedia(static_cast<long long>(l.row), media))
        return JBR_E_UNKNOWN_MEDIA;
    return ERROR_SUCCESS;
}

DWORD ResolveSession(CEngineCore& core, Instance instance, const SdsId* id, DeviceRecord& device,
                     std::shared_ptr<CCatalogue>& catalogue, MediaRow& media, SessionRow& session)
{
    if (!id)
        return JBR_E_INVALID_ARGUMENT;
    DWORD rc = core.ResolveDevice(instance, nullptr, device);
    if (rc != ERROR_SUCCESS)
        return rc;
    const IdLayout l = ReadId(*id);
    if (l.kind != JBR_ID_SESSION || l.device != device.number)
        return JBR_E_UNKNOWN_SESSION;
    catalogue = core.Catalogue(device.number);
    std::lock_guard<std::mutex> cl(catalogue->Lock());
    // The session has to be read first, because its media field names the medium to look up.
    if (!catalogue->GetSession(static_cast<long long>(l.row), session) || !catalogue->GetMedia(session.media, media))
        return JBR_E_UNKNOWN_SESSION;
    return ERROR_SUCCESS;
}

bool IsSyntheticId(const SdsId& id, DWORD kind)
{
    const IdLayout l = ReadId(id);
    // A real medium's identifier carries its volume number in aux, so the mark alone would not
    // tell the two apart; the row must be 0 as well.
    return l.kind == kind && l.aux == kSyntheticMark && l.row == 0;
}

SdsId SyntheticMediaId(const DeviceRecord& device)
{
    return MakeId(JBR_ID_MEDIA, kSyntheticMark, 0, device.number);
}

SdsId SyntheticSessionId(const DeviceRecord& device)
{
    return MakeId(JBR_ID_SESSION, kSyntheticMark, 0, device.number);
}

// Call it with the catalogue's lock held, as ResolveSynthetic does. Both rows are reset even when
// the result is false.
bool SyntheticRows(CCatalogue& catalogue, MediaRow& media, SessionRow& session)
{
    media = MediaRow();
    session = SessionRow();
    bool any = false;
    for (const MediaRow& m : catalogue.ListMedia())
        for (const SessionRow& s : catalogue.ListSessions(m.id)) {
            if (s.state != SESSION_COMPLETE)
                continue;
            // The newest set identifier wins, whatever the listing order: 100, 300, 200 gives 300.
            if (!any || s.setId > session.setId)
                session.setId = s.setId;
            // Plain sums over the sessions: an object stored in three of them counts three times.
            session.files += s.files;
            session.bytes += s.bytes;
            any = true;
        }
    if (!any)
        return false;
    media.name = L"Synthetic Restore";
    media.volId = static_cast<long>(kSyntheticMark & 0x7FFFFFFF);
    media.created = 0;  // made when asked for: the client prepares its dates first
    media.sessions = 1;
    session.name = L"All backups";
    session.type = L"S";
    session.number = 1;
    session.state = SESSION_COMPLETE;
    session.created = session.setId;
    return true;
}

DWORD ResolveSynthetic(CEngineCore& core, Instance instance, const SdsId* id, DeviceRecord& device, MediaRow& media,
                       SessionRow& session)
{
    if (!id)
        return JBR_E_INVALID_ARGUMENT;
    DWORD rc = core.ResolveDevice(instance, nullptr, device);
    if (rc != ERROR_SUCCESS)
        return rc;
    const IdLayout l = ReadId(*id);
    const bool isMedia = IsSyntheticId(*id, JBR_ID_MEDIA);
    // An identifier that is neither synthetic kind is reported as an unknown session.
    if ((!isMedia && !IsSyntheticId(*id, JBR_ID_SESSION)) || l.device != device.number)
        return isMedia ? JBR_E_UNKNOWN_MEDIA : JBR_E_UNKNOWN_SESSION;
    std::shared_ptr<CCatalogue> catalogue = core.Catalogue(device.number);
    std::lock_guard<std::mutex> cl(catalogue->Lock());
    if (!SyntheticRows(*catalogue, media, session))
        return isMedia ? JBR_E_UNKNOWN_MEDIA : JBR_E_UNKNOWN_SESSION;
    return ERROR_SUCCESS;
}

void FillSyntheticMedia(CEngineCore& core, const DeviceRecord& device, const MediaRow& media, JBR_MEDIAINFO& out)
{
    // FillMedia zeroes and fills the whole record, so the synthetic values must be set after it.
    FillMedia(core, device, media, out);
    out.iMediaType = JBR_MEDIATYPE_SYNTHETIC;
    CopyField(out.deviceUnit, std::wstring());
}

DWORD CMediumLock::Take(const std::wstring& path)
{
    // Whatever was held before is let go first, even if the new medium then cannot be taken.
    Release();
    const DWORD rc = m_bytes.OpenForWriting(path, false);
    // Success does not mean that a medium is held: ask Held() before using Bytes(), as
    // OpenWriteStore does.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

void CMediumLock::Release()
{
    m_bytes.Close();
}

FILETIME ToFileTime(LONGLONG seconds)
{
    ULARGE_INTEGER v;
    // File times count 100 ns steps from 1601, and the constant added is 1970 on that scale: 1
    // second gives 116444736010000000.
    v.QuadPart = static_cast<ULONGLONG>(seconds) * 10000000ULL + 116444736000000000ULL;
    FILETIME ft;
    ft.dwLowDateTime = v.LowPart;
    ft.dwHighDateTime = v.HighPart;
    return ft;
}

LONGLONG FromFileTime(const FILETIME& time)
{
    ULARGE_INTEGER v;
    v.LowPart = time.dwLowDateTime;
    v.HighPart = time.dwHighDateTime;
    // Times before 1970 become 0; the unsigned subtraction below would wrap to a huge value.
    // Fractions of a second are dropped: 1.5 seconds after 1970 gives 1.
    if (v.QuadPart < 116444736000000000ULL)
        return 0;
    return static_cast<LONGLONG>((v.QuadPart - 116444736000000000ULL) / 10000000ULL);
}

DWORD OpenForReading(const std::wstring& path, HANDLE& file)
{
    // The same checks as for a caller's file: a reserved name or a device is never opened (a
    // serial port would never answer the read).
    return OpenCallerFileForReading(path, file);
}

DWORD CallerScriptFile(const std::wstring& name, int jobType, std::wstring& path)
{
    const DWORD rc = jobscript::CheckScriptName(name.c_str(), jobType, false, path);
    if (rc == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    // Only the missing folder keeps a code of its own; every other refusal reaches the caller as
    // an invalid argument.
    return rc == ERROR_PATH_NOT_FOUND ? JBR_E_FOLDER_NOT_FOUND : JBR_E_INVALID_ARGUMENT;
}

} // namespace vyxeng
