// The engine's COM classes over the engine's jobs and devices.
#include "DrObjects.h"
#include <cstring>
#include <mutex>
#include "DrCredentials.h"
#include "DrDiagCodes.h"
#include "DrJobs.h"
#include "DrMirHive.h"

using namespace drdiag;

// These entries put the four classes into ATL's object map, which the module walks to register
// them and their class objects. A class left out still compiles, but COM cannot create it.
OBJECT_ENTRY_AUTO(CLSID_DrDevice, CDrDevice)
OBJECT_ENTRY_AUTO(CLSID_DrJob, CDrJob)
OBJECT_ENTRY_AUTO(CLSID_DrMir, CDrMir)
OBJECT_ENTRY_AUTO(CLSID_DrOutput, CDrOutput)

namespace {

// Belongs to the process, not to one CDrJob, so clients with separate job objects still exclude
// each other.
std::mutex g_jobLock;  // one job at a time

// Length counts characters, not bytes, and the buffer needs no terminator. The text is cut at the
// first NUL, so a client that counts its terminator gets the same result as one that does not:
// with Length 3, the characters 'C', ':' and NUL give "C:". A null structure, a null buffer and a
// zero length all give an empty string, which is what the callers test for.
std::wstring Text(const DR_STRING* s)
{
    if (s == NULL || s->Buffer == NULL || s->Length == 0)
        return std::wstring();
    std::wstring t(s->Buffer, s->Length);
    const size_t nul = t.find(L'\0');
    return nul == std::wstring::npos ? t : t.substr(0, nul);
}

// The fields are cleared before the allocation, so after a failure the string is empty and
// FreeText still accepts it. A buffer that s held before is not freed. The copy has no terminator
// and readers must go by Length: "C:" takes 4 bytes and gets Length 2. Empty text succeeds with a
// null buffer, so false means that memory ran out.
bool SetText(DR_STRING* s, const std::wstring& text)
{
    s->Length = 0;
    s->Buffer = NULL;
    if (text.empty())
        return true;
    s->Buffer = static_cast<WCHAR*>(::CoTaskMemAlloc(text.size() * sizeof(WCHAR)));
    if (s->Buffer == NULL)
        return false;
    memcpy(s->Buffer, text.data(), text.size() * sizeof(WCHAR));
    s->Length = static_cast<ULONG>(text.size());
    return true;
}

// NULL answers a zero count as well as a lack of memory, so callers look at the count before they
// report a failure. The zero fill gives new records null pointers and zero counts, which the Free
// functions accept.
template <typename T>
T* Allocate(size_t count)
{
    if (count == 0)
        return NULL;
    T* p = static_cast<T*>(::CoTaskMemAlloc(count * sizeof(T)));
    if (p)
        memset(p, 0, count * sizeof(T));
    return p;
}

void FreeText(DR_STRING& s)
{
    ::CoTaskMemFree(s.Buffer);
    s.Buffer = NULL;
    s.Length = 0;
}

// Releases what the record points to, not the record itself, which is an element of a larger
// array. A half-filled record is accepted because CoTaskMemFree ignores null.
void FreeDisk(DR_DISK& d)
{
    FreeText(d.Identifier);
    FreeText(d.Model);
    FreeText(d.Path);
    ::CoTaskMemFree(d.Partitions);
}

void FreeVolume(DR_VOLUME& v)
{
    FreeText(v.Path);
    FreeText(v.Label);
    FreeText(v.Identifier);
    // Each name is an allocation of its own and has to go before the array that holds it.
    for (ULONG i = 0; v.FileSystems && i < v.FileSystemCount; ++i)
        FreeText(v.FileSystems[i].Name);
    ::CoTaskMemFree(v.FileSystems);
    ::CoTaskMemFree(v.MountPoints);
    ::CoTaskMemFree(v.Extents);
}

// False means out of memory and leaves a partly filled record that the caller still has to
// release. The memset comes first so that the release meets only null or owned pointers.
bool FillDisk(const ImageObject& o, DR_DISK* d)
{
    memset(d, 0, sizeof(*d));
    d->Size = o.size;
    d->SectorSize = o.sectorSize;
    d->Present = 1;
    d->ReadOnly = o.sector || o.mediaWriter ? 0 : 1;
    d->Signature = o.signature;
    d->BusType = o.busType;
    d->TableKind = o.tableKind;
    d->DiskNumber = o.diskNumber;
    bool ok = SetText(&d->Identifier, o.identifier) && SetText(&d->Model, o.model) && SetText(&d->Path, o.devicePath);
    if (ok && !o.partitions.empty()) {
        d->Partitions = Allocate<DR_PARTITION>(o.partitions.size());
        ok = d->Partitions != NULL;
        for (size_t i = 0; ok && i < o.partitions.size(); ++i) {
            d->Partitions[i].StartOffset = o.partitions[i].start;
            d->Partitions[i].Length = o.partitions[i].length;
            d->Partitions[i].Number = o.partitions[i].number;
            d->Partitions[i].Type = o.partitions[i].type;
            d->Partitions[i].Flags = o.partitions[i].flags;
        }
        // The count is raised only after the array exists, so a failed record never claims
        // partitions it does not have.
        if (ok)
            d->PartitionCount = static_cast<ULONG>(o.partitions.size());
    }
    return ok;
}

bool FillVolume(const ImageObject& o, DR_VOLUME* v)
{
    memset(v, 0, sizeof(*v));
    // The fallback to 512 keeps the divisions below from dividing by zero. Both round down: 10000
    // bytes in units of 4096 give 2 units, and the remaining 1808 bytes are not counted.
    v->UnitSize = o.unitSize ? o.unitSize : 512;
    v->TotalUnits = o.size / v->UnitSize;
    v->UsedUnits = o.usedBytes / v->UnitSize;
    v->PartitionNumber = o.partitionNumber;
    v->Flags = o.flags;
    v->DriveType = o.driveType;
    v->StartOffset = o.start;
    v->DriveLetter = o.letter;
    bool ok = SetText(&v->Path, o.path) && SetText(&v->Label, o.label) && SetText(&v->Identifier, o.identifier);
    // The volume is described as a single extent on one disk. The array is allocated even when a
    // text has failed; FreeVolume then frees it with the rest.
    v->Extents = Allocate<DR_EXTENT>(1);
    ok = ok && v->Extents != NULL;
    if (ok) {
        v->ExtentCount = 1;
        v->Extents[0].StartOffset = o.start;
        v->Extents[0].Length = o.size;
        v->Extents[0].DiskNumber = o.diskNumber;
    }
    if (ok && !o.fileSystem.empty()) {
        v->FileSystems = Allocate<DR_NAMED>(1);
        ok = v->FileSystems != NULL && SetText(&v->FileSystems[0].Name, o.fileSystem);
        if (v->FileSystems)
            v->FileSystemCount = 1;
    }
    return ok;
}

// Every status other than these two becomes E_FAIL, so the reason for a failure is found only in
// the status argument.
HRESULT Result(long status)
{
    if (status == kStatusOk)
        return S_OK;
    return status == kStatusAborted ? E_ABORT : E_FAIL;
}

// Runs a job with the caller impersonated (and, when the job object holds a logon for network
// access, with that logon) while it opens paths.
class CallerScope
{
public:
    // A refusal is only recorded here: the user of the scope has to test Refused() before opening
    // a path. The logon is put on the thread after the caller's identity, so paths are then opened
    // under the logon's account. Impersonation belongs to the thread, so the scope must end on the
    // thread that began it.
    explicit CallerScope(HANDLE hLogon)
    {
        const HRESULT hr = ::CoImpersonateClient();
        m_impersonating = SUCCEEDED(hr);
        // In-process calls have no caller to impersonate; every other failure refuses the call.
        m_refused = FAILED(hr) && hr != RPC_E_CALL_COMPLETE && hr != RPC_E_WRONG_THREAD;
        if (!m_refused && hLogon != NULL)
            m_refused = !::ImpersonateLoggedOnUser(hLogon);
    }
    ~CallerScope()
    {
        if (m_impersonating)
            ::CoRevertToSelf();
        else
            ::RevertToSelf();
    }
    bool Refused() const { return m_refused; }

private:
    bool m_impersonating = false;
    bool m_refused = false;
};

// The job lock, or a busy answer.
class JobScope
{
public:
    // A second caller is not queued behind the running job; it gets the busy answer at once.
    JobScope() : m_lock(g_jobLock, std::try_to_lock) {}
    bool Busy() const { return !m_lock.owns_lock(); }

private:
    std::unique_lock<std::mutex> m_lock;
};

const HRESULT kBusy = HRESULT_FROM_WIN32(ERROR_BUSY);

}  // namespace

// ---- Device object
STDMETHODIMP CDrDevice::ActivateLocalEngine()
{
    return S_OK;
}

STDMETHODIMP CDrDevice::AttachDiskImage(DR_STRING* pPath, ULONG* pDiskNumber, LONG* pStatus)
{
    if (pDiskNumber == NULL || pStatus == NULL)
        return E_POINTER;
    *pDiskNumber = 0;
    const std::wstring path = Text(pPath);
    if (path.empty()) {
        *pStatus = kStatusBadArgument;
        return E_INVALIDARG;
    }
    // A device object holds no credentials, so the image is attached with the caller's own
    // identity and no extra logon.
    CallerScope caller(NULL);
    if (caller.Refused()) {
        *pStatus = kStatusAccessDenied;
        return E_ACCESSDENIED;
    }
    uint32_t number = 0;
    *pStatus = Devices().Attach(path, &number);
    *pDiskNumber = number;
    return Result(*pStatus);
}

STDMETHODIMP CDrDevice::DetachDiskImage(ULONG diskNumber, LONG* pStatus)
{
    if (pStatus == NULL)
        return E_POINTER;
    *pStatus = Devices().Detach(diskNumber);
    return Result(*pStatus);
}

// An enumeration as a task-allocated array of records (disks or volumes).
template <typename Record>
HRESULT EnumRecords(bool wantDisks, bool (*fill)(const ImageObject&, Record*), void (*release)(Record&), ULONG* pCount,
                    Record** ppOut, bool opticalOnly = false)
{
    if (pCount == NULL || ppOut == NULL)
        return E_POINTER;
    *pCount = 0;
    *ppOut = NULL;
    std::vector<ImageObject> disks, volumes;
    Devices().Enumerate(&disks, &volumes);
    // The filter changes the disk list alone; a list of volumes is the same with or without it.
    if (opticalOnly) {
        std::vector<ImageObject> optical;
        for (const ImageObject& d : disks) {
            if (d.busType == kBusCdrom)
                optical.push_back(d);
        }
        disks.swap(optical);
    }
    const std::vector<ImageObject>& items = wantDisks ? disks : volumes;
    Record* out = Allocate<Record>(items.size());
    // An empty list is no error: the call goes on to answer S_OK with a count of 0 and a null
    // array.
    if (out == NULL && !items.empty())
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!fill(items[i], &out[i])) {
            // The record that failed is included, since it may already own some texts. If record 2
            // fails, records 0, 1 and 2 are released and then the array. The outputs still hold 0
            // and NULL, so the client has nothing to free.
            for (size_t j = 0; j <= i; ++j)
                release(out[j]);
            ::CoTaskMemFree(out);
            return E_OUTOFMEMORY;
        }
    }
    *pCount = static_cast<ULONG>(items.size());
    *ppOut = out;
    return S_OK;
}

STDMETHODIMP CDrDevice::EnumDrives(LONG /*flag*/, ULONG* pCount, DR_DISK** ppDisks)
{
    return EnumRecords<DR_DISK>(true, FillDisk, FreeDisk, pCount, ppDisks, m_kind == 4);
}

STDMETHODIMP CDrDevice::EnumVolumes(LONG /*flag*/, ULONG* pCount, DR_VOLUME** ppVolumes)
{
    return EnumRecords<DR_VOLUME>(false, FillVolume, FreeVolume, pCount, ppVolumes);
}

STDMETHODIMP CDrDevice::SelectDeviceKind(LONG kind, LONG* pStatus)
{
    if (pStatus == NULL)
        return E_POINTER;
    // 1 disks, 2 disks and volumes, 4 CD/DVD drives only (the disks EnumDrives lists).
    *pStatus = (kind >= 0 && kind <= 7) ? kStatusOk : kStatusBadArgument;
    // A rejected kind leaves the earlier choice in force. EnumDrives compares the value as a
    // whole, not bit by bit, so 4 narrows its list while 5 or 6 is accepted and does not.
    if (*pStatus == kStatusOk)
        m_kind = kind;
    return Result(*pStatus);
}

// The letters are returned without a terminator, so the client has to go by the count. With no
// free letter the answer is S_OK, a count of 0 and a null array.
STDMETHODIMP CDrDevice::GetFreeDriveLetters(ULONG* pCount, WCHAR** ppLetters)
{
    if (pCount == NULL || ppLetters == NULL)
        return E_POINTER;
    const std::vector<wchar_t> free = Devices().FreeLetters();
    *pCount = 0;
    *ppLetters = Allocate<WCHAR>(free.size());
    if (*ppLetters == NULL && !free.empty())
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < free.size(); ++i)
        (*ppLetters)[i] = free[i];
    *pCount = static_cast<ULONG>(free.size());
    return S_OK;
}

// ---- Job object
CDrJob::CDrJob() : m_hLogon(NULL)
{
}

CDrJob::~CDrJob()
{
    WipeCredentials();
}

// Used by the destructor and by SetCredentials. The handle is reset to NULL so that a second call
// does not close it again.
void CDrJob::WipeCredentials()
{
    Wipe(m_user);
    Wipe(m_password);
    if (m_hLogon)
        ::CloseHandle(m_hLogon);
    m_hLogon = NULL;
}

STDMETHODIMP CDrJob::ActivateLocalEngine()
{
    return S_OK;
}

STDMETHODIMP CDrJob::Start()
{
    return S_OK;
}

STDMETHODIMP CDrJob::SetCredentials(DR_STRING* pUser, DR_STRING* pPassword)
{
    // The logon of the earlier account is closed first, so new credentials never run jobs under
    // the old one. No logon is made here; that waits for OpenImageTarget.
    WipeCredentials();
    m_user = Text(pUser);
    m_password = Text(pPassword);
    // Clears the password in the argument's buffer once it has been copied. The size is in bytes,
    // so a Length of 8 clears 16, including characters behind a NUL that Text left out.
    if (pPassword && pPassword->Buffer)
        ::SecureZeroMemory(pPassword->Buffer, pPassword->Length * sizeof(WCHAR));
    if (m_user.empty())
        Wipe(m_password);
    return S_OK;
}

STDMETHODIMP CDrJob::OpenImageTarget(USHORT useCredentials, DR_STRING* /*pImagePath*/, ULONG, ULONG, LONG* pStatus)
{
    if (pStatus == NULL)
        return E_POINTER;
    // Without credentials there is nothing to log on, and the call succeeds. A logon held from an
    // earlier call is not touched.
    if (!useCredentials || m_user.empty()) {
        *pStatus = kStatusOk;
        return S_OK;
    }
    Credentials creds;
    creds.Set(m_user, m_password);
    Wipe(m_password);  // used once
    *pStatus = creds.Logon();
    if (*pStatus == kStatusOk) {
        // The object keeps a duplicate of its own because creds is local to this call. The handle
        // held before is closed first, as the duplicate overwrites it.
        if (m_hLogon)
            ::CloseHandle(m_hLogon);
        m_hLogon = NULL;
        ::DuplicateHandle(::GetCurrentProcess(), creds.Token(), ::GetCurrentProcess(), &m_hLogon, 0, FALSE,
                          DUPLICATE_SAME_ACCESS);
    }
    return Result(*pStatus);
}

// Every job call: one job at a time, run as the caller, over the engine's devices.
template <class Work>
HRESULT CDrJob::RunJob(LONG* pStatus, Work work)
{
    // The lock is taken before the impersonation, and the reverse order of destruction ends the
    // impersonation before the next job can start. The status is written here only when the job is
    // refused; otherwise the work sets it. Callers must have checked pStatus for null.
    JobScope job;
    if (job.Busy()) {
        *pStatus = kStatusFailed;
        return kBusy;
    }
    CallerScope caller(m_hLogon);
    if (caller.Refused()) {
        *pStatus = kStatusAccessDenied;
        return E_ACCESSDENIED;
    }
    ServiceJobContext ctx;
    Jobs jobs(Devices());
    return work(jobs, ctx);
}

HRESULT CDrJob::RunCreate(USHORT kind, USHORT compress, const std::wstring& basePath, DR_STRING* pImagePath,
                          DR_SELECTION* pSelection, ULONG flags, LONG* pStatus)
{
    if (pStatus == NULL)
        return E_POINTER;
    *pStatus = kStatusBadArgument;
    const std::wstring path = Text(pImagePath);
    if (path.empty() || pSelection == NULL)
        return E_INVALIDARG;
    Selection sel;
    // A kind of 0 leaves the choice to the selection, which is how CreateBasedImage, having no
    // kind argument, gets one.
    sel.kind = kind ? kind : pSelection->ImageKind;
    for (ULONG i = 0; pSelection->Disks && i < pSelection->DiskCount; ++i)
        sel.diskIds.push_back(Text(&pSelection->Disks[i].Identifier));
    for (ULONG i = 0; pSelection->Volumes && i < pSelection->VolumeCount; ++i) {
        // Identifiers and letters are pushed in pairs, so the same index in both lists means the
        // same volume.
        sel.volumeIds.push_back(Text(&pSelection->Volumes[i].Identifier));
        sel.volumeLetters.push_back(pSelection->Volumes[i].DriveLetter);
    }
    CreateOptions options;
    options.compress = compress != 0;
    // Only this bit of the flags is read: 8 and 9 both ask for verification, 1 does not.
    options.verify = (flags & 8) != 0;
    options.basePath = basePath;
    return RunJob(pStatus, [&](Jobs& jobs, ServiceJobContext& ctx) {
        *pStatus = jobs.CreateImage(path, sel, options, ctx);
        return Result(*pStatus);
    });
}

STDMETHODIMP CDrJob::CreateImage(USHORT imageKind, USHORT compress, ULONG, ULONG, ULONG, DR_STRING* pImagePath,
                                 DR_SELECTION* pSelection, DR_STRING*, DR_STRING*, ULONG, ULONG, ULONG flags, LONG* pStatus)
{
    return RunCreate(imageKind, compress, std::wstring(), pImagePath, pSelection, flags, pStatus);
}

STDMETHODIMP CDrJob::CreateBasedImage(ULONG, DR_STRING* pBasePath, DR_STRING*, USHORT compress, ULONG, ULONG,
                                      DR_STRING* pImagePath, DR_SELECTION* pSelection, DR_STRING*, DR_STRING*, ULONG,
                                      ULONG, ULONG flags, LONG* pStatus)
{
    const std::wstring base = Text(pBasePath);
    if (base.empty()) {
        if (pStatus)
            *pStatus = kStatusBadArgument;
        return E_INVALIDARG;
    }
    return RunCreate(0, compress, base, pImagePath, pSelection, flags, pStatus);
}

STDMETHODIMP CDrJob::VerifyImage(ULONG, DR_STRING* pImagePath, LONG* pStatus)
{
    if (pStatus == NULL)
        return E_POINTER;
    const std::wstring path = Text(pImagePath);
    if (path.empty()) {
        *pStatus = kStatusBadArgument;
        return E_INVALIDARG;
    }
    return RunJob(pStatus, [&](Jobs& jobs, ServiceJobContext& ctx) {
        *pStatus = jobs.Verify(path, ctx);
        return Result(*pStatus);
    });
}

STDMETHODIMP CDrJob::Restore(ULONG, DR_STRING* pImagePath, DR_RESTORE_JOB* pJob, DR_STRING*, LONG* pStatus)
{
    if (pStatus == NULL)
        return E_POINTER;
    *pStatus = kStatusBadArgument;
    const std::wstring path = Text(pImagePath);
    if (path.empty() || pJob == NULL || pJob->TargetCount != 1 || pJob->Targets == NULL)
        return E_INVALIDARG;
    // Refers to the caller's structure without a copy. That holds because RunJob finishes the work
    // before it returns.
    const DR_RESTORE_TARGET& t = pJob->Targets[0];
    return RunJob(pStatus, [&](Jobs& jobs, ServiceJobContext& ctx) -> HRESULT {
        // A target with a volume is taken as a volume restore even if disks are given too. The
        // early returns in this block keep the kStatusBadArgument set above, and they come after
        // the lock, so a busy engine answers before these checks.
        if (t.Volume != NULL) {
            if (t.ObjectCount != 1 || t.ObjectIds == NULL)
                return E_INVALIDARG;
            *pStatus = jobs.RestoreVolume(path, t.ObjectIds[0], Text(&t.Volume->Identifier), t.Volume->DriveLetter, ctx);
        } else if (t.DiskCount == 1 && t.Disks != NULL) {
            std::vector<DiskMapping> maps;
            for (ULONG i = 0; t.Mappings && i < t.MappingCount; ++i)
                maps.push_back({ t.Mappings[i].ObjectId, t.Mappings[i].DriveLetter });
            *pStatus = jobs.RestoreDisk(path, t.DiskObjectId, Text(&t.Disks[0].Identifier), maps, ctx);
        } else {
            return E_INVALIDARG;
        }
        return Result(*pStatus);
    });
}

STDMETHODIMP CDrJob::RestoreToFile(ULONG, ULONG, ULONG, DR_STRING* pTargetPath, DR_FILE_JOB* pJob, DR_STRING*, DR_STRING*,
                                   ULONG, ULONG, ULONG, LONG* pStatus)
{
    if (pStatus == NULL)
        return E_POINTER;
    *pStatus = kStatusBadArgument;
    const std::wstring target = Text(pTargetPath);
    if (target.empty() || pJob == NULL || pJob->EntryCount != 1 || pJob->Entries == NULL)
        return E_INVALIDARG;
    const DR_FILE_ENTRY& e = pJob->Entries[0];
    const std::wstring image = Text(&e.ImagePath);
    if (image.empty() || e.ObjectCount == 0 || e.ObjectIds == NULL)
        return E_INVALIDARG;
    // The identifiers are copied from the caller's array, which must hold at least ObjectCount
    // elements; the check above has excluded a null array and a count of 0.
    std::vector<uint32_t> ids(e.ObjectIds, e.ObjectIds + e.ObjectCount);
    return RunJob(pStatus, [&](Jobs& jobs, ServiceJobContext& ctx) {
        *pStatus = jobs.RestoreToFile(image, ids, target, ctx);
        return Result(*pStatus);
    });
}

STDMETHODIMP CDrJob::GetImageInformation(ULONG, DR_STRING* pImagePath, DR_IMAGE_INFO** ppInfo, LONG* pStatus)
{
    if (pStatus == NULL || ppInfo == NULL)
        return E_POINTER;
    *pStatus = kStatusBadArgument;
    const std::wstring path = Text(pImagePath);
    if (path.empty())
        return E_INVALIDARG;
    Catalog cat;
    {
        // The block ends the impersonation once the catalogue is read, so the answer is built
        // under the engine's own identity. No job lock is taken here, so the call is not turned
        // away as busy while a job runs.
        CallerScope caller(m_hLogon);
        if (caller.Refused()) {
            *pStatus = kStatusAccessDenied;
            return E_ACCESSDENIED;
        }
        Jobs jobs(Devices());
        *pStatus = jobs.GetInformation(path, &cat, NULL);
    }
    if (*pStatus != kStatusOk)
        return Result(*pStatus);
    // The client may pass its own structure or a null pointer to have one allocated. Its own is
    // zeroed without freeing anything, so it must not hold buffers that are still needed.
    DR_IMAGE_INFO* info = *ppInfo;
    if (info == NULL) {
        info = Allocate<DR_IMAGE_INFO>(1);
        if (info == NULL)
            return E_OUTOFMEMORY;
    } else {
        memset(info, 0, sizeof(*info));
    }
    info->Version = 1;
    info->ImageKind = cat.kind;
    info->Compressed = cat.compressed ? 1 : 0;
    info->Flags = cat.basePaths.empty() ? 0 : 1;
    info->CreationTime = cat.created;
    info->DataBytes = cat.dataBytes;
    wchar_t guid[64] = {};
    ::StringFromGUID2(cat.id, guid, 64);
    bool ok = SetText(&info->ImagePath, path) && SetText(&info->BasePath, cat.basePaths.empty() ? L"" : cat.basePaths[0]) &&
              SetText(&info->ImageId, guid);
    // The first pass counts so that both arrays get their exact size: one object of type 1 and
    // three others give 1 disk and 3 volumes. The second pass must use the same test, or it would
    // write past an array.
    size_t disks = 0, volumes = 0;
    for (const ImageObject& o : cat.objects)
        (o.type == 1 ? disks : volumes)++;
    info->Disks = Allocate<DR_DISK_ENTRY>(disks);
    info->Volumes = Allocate<DR_VOLUME_ENTRY>(volumes);
    ok = ok && (disks == 0 || info->Disks) && (volumes == 0 || info->Volumes);
    for (const ImageObject& o : cat.objects) {
        if (!ok)
            break;
        if (o.type == 1) {
            // The count doubles as the next free index and is raised before the record is filled,
            // so it includes a record whose fill fails.
            DR_DISK_ENTRY& d = info->Disks[info->DiskCount++];
            ok = FillDisk(o, &d.Disk);
            d.ObjectId = o.id;
        } else {
            DR_VOLUME_ENTRY& v = info->Volumes[info->VolumeCount++];
            ok = FillVolume(o, &v.Volume);
            v.ObjectId = o.id;
            v.DiskObjectId = o.parent;
        }
    }
    *ppInfo = info;
    return ok ? S_OK : E_OUTOFMEMORY;
}

// ---- MIR object
// Each step works on the restored Windows folder only: it must hold system32\config\system and
// must not be the running system's Windows folder or lie on a volume in use. AssumeDevices gives
// the storage drivers of the folder's offline SYSTEM hive the boot start; ReplaceHAL and
// ActivateSetup are not done by this engine and say so (S_FALSE, kStatusStepNotDone) without
// changing anything. Every step writes what it did to the folder's "system32\drmir.log".
STDMETHODIMP CDrMir::ActivateLocalEngine(ULONG, ULONG)
{
    return S_OK;
}

namespace {

// Runs inside the caller's impersonation, so the log is opened with the caller's rights. A log
// that cannot be opened is passed over and does not change the step's result.
void AppendMirLog(const std::wstring& folder, const std::vector<std::wstring>& lines)
{
    const std::wstring log = LongPath(folder + L"\\system32\\drmir.log");
    HANDLE h = ::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return;
    std::string text;
    for (const std::wstring& line : lines) {
        // The log is plain ASCII. Each UTF-16 unit from 0x80 up becomes one '?', so a character
        // stored as a surrogate pair shows as two.
        for (wchar_t c : line)
            text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        text += "\r\n";
    }
    DWORD written = 0;
    ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
    ::CloseHandle(h);
}

}  // namespace

// The common body of the three steps, which differ only after the folder has passed the checks.
// The checks come before the first write, so a folder that is refused gets no log line either.
HRESULT CDrMir::Step(DR_STRING* pWindowsFolder, const wchar_t* step, LONG* pStatus)
{
    if (pStatus == NULL)
        return E_POINTER;
    std::wstring folder = Text(pWindowsFolder);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    *pStatus = kStatusNotWindows;
    if (folder.empty())
        return E_INVALIDARG;
    CallerScope caller(NULL);
    if (caller.Refused()) {
        *pStatus = kStatusAccessDenied;
        return E_ACCESSDENIED;
    }
    wchar_t full[MAX_PATH * 2] = {}, running[MAX_PATH] = {};
    ::GetFullPathNameW(folder.c_str(), MAX_PATH * 2, full, NULL);
    ::GetWindowsDirectoryW(running, MAX_PATH);
    // Both paths lose trailing backslashes so that they compare equal however they were written.
    // Stopping at 3 characters keeps the one in a root such as "D:\".
    for (wchar_t* p : { full, running }) {
        size_t n = wcslen(p);
        while (n > 3 && p[n - 1] == L'\\')
            p[--n] = 0;
    }
    if (::lstrcmpiW(full, running) == 0) {
        *pStatus = kStatusTargetInUse;
        return E_FAIL;
    }
    std::vector<ImageObject> disks, volumes;
    Devices().Enumerate(&disks, &volumes);
    for (const ImageObject& v : volumes) {
        // The letter is tested first, so a volume without one is never matched against the
        // folder's drive.
        if (v.letter && v.letter == DriveOf(full) && (v.flags & kVolumeInUse)) {
            *pStatus = kStatusTargetInUse;
            return E_FAIL;
        }
    }
    const std::wstring hive = std::wstring(full) + L"\\system32\\config\\system";
    // The status is still the kStatusNotWindows set at the start, which is what a folder without
    // this hive reports.
    if (::GetFileAttributesW(LongPath(hive).c_str()) == INVALID_FILE_ATTRIBUTES)
        return E_FAIL;
    std::vector<std::wstring> lines;
    if (wcscmp(step, L"AssumeDevices") != 0) {
        // Nothing of the installation is changed by these steps: the caller learns that they were not done.
        lines.push_back(std::wstring(step) + L": not done");
        AppendMirLog(full, lines);
        *pStatus = kStatusStepNotDone;
        return S_FALSE;
    }
    std::vector<std::wstring> changed;
    const DWORD rc = AssumeStorageDevices(hive, &changed);
    if (rc == ERROR_BAD_FORMAT) {
        lines.push_back(L"AssumeDevices: the hive names no control set");
        AppendMirLog(full, lines);
        *pStatus = kStatusNotWindows;
        return E_FAIL;
    }
    if (rc != ERROR_SUCCESS) {
        // The hive could not be loaded or written (no such privilege, a hive this platform cannot read).
        wchar_t line[96];
        // 96 characters are enough: with the largest 32-bit error number the line has 42
        // characters plus the terminator.
        swprintf(line, 96, L"AssumeDevices: not done (error %lu)", static_cast<unsigned long>(rc));
        lines.push_back(line);
        AppendMirLog(full, lines);
        *pStatus = kStatusStepNotDone;
        // S_FALSE passes a SUCCEEDED test, so a client has to read the status to learn that the
        // step was not done.
        return S_FALSE;
    }
    lines.push_back(L"AssumeDevices: storage drivers given the boot start");
    for (const std::wstring& c : changed)
        lines.push_back(L"  " + c);
    AppendMirLog(full, lines);
    *pStatus = kStatusOk;
    return S_OK;
}

STDMETHODIMP CDrMir::AssumeDevices(DR_STRING* pWindowsFolder, LONG* pStatus)
{
    return Step(pWindowsFolder, L"AssumeDevices", pStatus);
}

STDMETHODIMP CDrMir::ReplaceHAL(DR_STRING* pWindowsFolder, LONG* pStatus)
{
    return Step(pWindowsFolder, L"ReplaceHAL", pStatus);
}

STDMETHODIMP CDrMir::ActivateSetup(DR_MIR_SETUP* pSetup, LONG* pStatus)
{
    // WindowsFolder is a member inside the structure, so its address can only be formed from a
    // valid pSetup. It is the one field used here.
    if (pSetup == NULL) {
        if (pStatus)
            *pStatus = kStatusBadArgument;
        return E_INVALIDARG;
    }
    return Step(&pSetup->WindowsFolder, L"ActivateSetup", pStatus);
}

// ---- Output object
STDMETHODIMP CDrOutput::StartOutput()
{
    return S_OK;
}

STDMETHODIMP CDrOutput::Abort()
{
    // The request goes to the shared Events() object and names no job, as this object holds none.
    // The call does not wait for a job to end; a job that stops with kStatusAborted answers
    // E_ABORT from its own call.
    Events().RequestAbort();
    return S_OK;
}
