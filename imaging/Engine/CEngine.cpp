// The imaging tool's link to the imaging engine.
#define KEST_THIS_FILE L"..\\imaging\\Engine\\CEngine"
#include "CEngine.h"
#include <afxwin.h>
#include <winnetwk.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include "DrDiagCodes.h"
#include "VyxComServer.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "RekovoMainIds.h"

namespace oocode {

namespace {

// Drives the imaging engine over COM: it copies the disks and volumes to be imaged, hands image
// and restore jobs to the engine, and keeps the engine's status. Activate comes first, since the
// jobs need m_pJob; then the paths and the selection are set, and CreateImage or a restore builds
// counted strings and records from them, calls the engine and frees them again. Both an HRESULT
// and m_lStatus come out of a job, and a call can succeed while its status reports a failure.
// After a restore the Windows installation on the target can be adapted through m_pMir.
const LONG kStatusPending = static_cast<LONG>(0xC0000001);
// How long the connection to the engine waits for its class to be reached (a start included).
const DWORD kEngineReachMs = 30000;
const HRESULT kNoArgument = static_cast<HRESULT>(0x80030057);
const HRESULT kNoMemory = static_cast<HRESULT>(0x80010101);

// Gives zeroed memory from the COM task allocator, which lets either side of an interface free it
// with CoTaskMemFree. A count of 0 gives null just like a failed allocation, so callers that can
// have 0 elements test the count themselves.
template <typename T>
T* TaskAlloc(size_t count)
{
    if (count == 0)
        return NULL;
    T* p = static_cast<T*>(::CoTaskMemAlloc(count * sizeof(T)));
    if (p)
        memset(p, 0, count * sizeof(T));
    return p;
}

// Makes a deep copy. The old buffer of the destination is overwritten, not freed, so it must own
// nothing beforehand. Length counts characters and no terminator is added. An empty source gives a
// null buffer and still counts as success; false means that memory ran out.
bool CopyString(DR_STRING* to, const DR_STRING& from)
{
    to->Length = 0;
    to->Buffer = NULL;
    if (from.Length == 0 || from.Buffer == NULL)
        return true;
    to->Buffer = TaskAlloc<WCHAR>(from.Length);
    if (to->Buffer == NULL)
        return false;
    memcpy(to->Buffer, from.Buffer, from.Length * sizeof(WCHAR));
    to->Length = from.Length;
    return true;
}

bool MakeString(DR_STRING* to, const wchar_t* text, size_t n)
{
    DR_STRING from;
    from.Length = static_cast<ULONG>(n);
    from.Buffer = const_cast<WCHAR*>(text);
    return CopyString(to, from);
}

// Copies the elements bit by bit, so pointers inside them still belong to the source. CopyNamed
// replaces those in its entries afterwards.
template <typename T>
bool CopyArray(T** to, const T* from, ULONG count)
{
    *to = NULL;
    if (count == 0 || from == NULL)
        return true;
    *to = TaskAlloc<T>(count);
    if (*to == NULL)
        return false;
    memcpy(*to, from, count * sizeof(T));
    return true;
}

bool CopyNamed(DR_NAMED** to, const DR_NAMED* from, ULONG count)
{
    if (!CopyArray(to, from, count))
        return false;
    bool ok = true;
    // The loop must go on after a failed copy: each entry holds the source's buffer until its
    // turn, and an early exit would let FreeNamed release strings the source owns.
    for (ULONG i = 0; *to && i < count; ++i) {
        (*to)[i].Name.Buffer = NULL;
        ok = CopyString(&(*to)[i].Name, from[i].Name) && ok;
    }
    return ok;
}

void FreeNamed(DR_NAMED* named, ULONG count)
{
    for (ULONG i = 0; named && i < count; ++i)
        FreeCountedString(named[i].Name);
    ::CoTaskMemFree(named);
}

// The application's standard message box (the layer's, with the application's title).
int DefaultBox(const std::wstring& text, UINT type)
{
    return AfxMessageBox(text.c_str(), type);
}

QuestionBox g_box = &DefaultBox;

// A language-library format filled in (its inserts are printf's).
std::wstring Printf(UINT id, ...)
{
    const std::wstring format = LoadText(id);
    // Longer text is cut at 1023 characters: _vsnwprintf writes no terminator then, and the zeroed
    // last element supplies it. Nothing checks the arguments against the inserts in the language
    // text, so the two must be changed together.
    wchar_t buf[1024] = {};
    va_list args;
    va_start(args, id);
    _vsnwprintf(buf, 1023, format.c_str(), args);
    va_end(args);
    return buf;
}

void Warn(UINT id)
{
    ShowBox(LoadText(id), MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

std::wstring LoadText(UINT id)
{
    const wchar_t* p = NULL;
    // With a buffer size of 0 LoadStringW copies nothing and stores a pointer to the resource
    // itself. That text need not end in a null, so the returned length sets the end of the copy.
    const int n = ::LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&p), 0);
    return n > 0 && p ? std::wstring(p, static_cast<size_t>(n)) : std::wstring();
}

void SetQuestionBox(QuestionBox fn)
{
    g_box = fn ? fn : &DefaultBox;
}

int ShowBox(const std::wstring& text, UINT type)
{
    return g_box(text, type);
}

void FreeCountedString(DR_STRING& s)
{
    ::CoTaskMemFree(s.Buffer);
    s.Buffer = NULL;
    s.Length = 0;
}

DR_DISK* CopyDiskRecord(const DR_DISK* pSource)
{
    if (pSource == NULL)
        return NULL;
    DR_DISK* d = TaskAlloc<DR_DISK>(1);
    if (d == NULL)
        return NULL;
    *d = *pSource;
    // The assignment above copied the source's pointers too. They are cleared before the first
    // allocation, since the chain below stops at a failure and FreeDiskRecord would otherwise free
    // buffers that belong to pSource.
    d->Identifier.Buffer = d->Model.Buffer = d->Path.Buffer = d->Reserved120.Buffer = d->Reserved128.Buffer = NULL;
    d->Partitions = NULL;
    const bool ok = CopyString(&d->Identifier, pSource->Identifier) && CopyString(&d->Model, pSource->Model) &&
                    CopyString(&d->Path, pSource->Path) && CopyString(&d->Reserved120, pSource->Reserved120) &&
                    CopyString(&d->Reserved128, pSource->Reserved128) &&
                    CopyArray(&d->Partitions, pSource->Partitions, pSource->PartitionCount);
    if (!ok) {
        FreeDiskRecord(d, true);
        return NULL;
    }
    return d;
}

DR_VOLUME* CopyVolumeRecord(const DR_VOLUME* pSource)
{
    if (pSource == NULL)
        return NULL;
    DR_VOLUME* v = TaskAlloc<DR_VOLUME>(1);
    if (v == NULL)
        return NULL;
    *v = *pSource;
    // Cleared for the same reason as in CopyDiskRecord. The counts keep the source's values, so
    // after a failure an array may be null beside a non-zero count, which FreeNamed allows for.
    v->Path.Buffer = v->Label.Buffer = v->Identifier.Buffer = NULL;
    v->MountPoints = v->FileSystems = NULL;
    v->Extents = NULL;
    const bool ok = CopyString(&v->Path, pSource->Path) && CopyString(&v->Label, pSource->Label) &&
                    CopyString(&v->Identifier, pSource->Identifier) &&
                    CopyNamed(&v->MountPoints, pSource->MountPoints, pSource->MountPointCount) &&
                    CopyNamed(&v->FileSystems, pSource->FileSystems, pSource->FileSystemCount) &&
                    CopyArray(&v->Extents, pSource->Extents, pSource->ExtentCount);
    if (!ok) {
        FreeVolumeRecord(v, true);
        return NULL;
    }
    return v;
}

// Frees what the record owns, and the record itself only if bFreeRecord is true. Pass false for a
// record embedded in an array or in image information, whose memory goes with its container.
void FreeDiskRecord(DR_DISK* pDisk, bool bFreeRecord)
{
    if (pDisk == NULL)
        return;
    FreeCountedString(pDisk->Identifier);
    FreeCountedString(pDisk->Model);
    FreeCountedString(pDisk->Path);
    FreeCountedString(pDisk->Reserved120);
    FreeCountedString(pDisk->Reserved128);
    ::CoTaskMemFree(pDisk->Partitions);
    pDisk->Partitions = NULL;
    pDisk->PartitionCount = 0;
    if (bFreeRecord)
        ::CoTaskMemFree(pDisk);
}

void FreeVolumeRecord(DR_VOLUME* pVolume, bool bFreeRecord)
{
    if (pVolume == NULL)
        return;
    FreeCountedString(pVolume->Path);
    FreeCountedString(pVolume->Label);
    FreeCountedString(pVolume->Identifier);
    FreeNamed(pVolume->MountPoints, pVolume->MountPointCount);
    FreeNamed(pVolume->FileSystems, pVolume->FileSystemCount);
    ::CoTaskMemFree(pVolume->Extents);
    pVolume->MountPoints = pVolume->FileSystems = NULL;
    pVolume->Extents = NULL;
    pVolume->MountPointCount = pVolume->FileSystemCount = pVolume->ExtentCount = 0;
    if (bFreeRecord)
        ::CoTaskMemFree(pVolume);
}

// Works from the inside out: strings and the contents of embedded records go before the arrays
// that hold them, and pInfo goes last. A null array is skipped whatever its count. The caller's
// pointer is dead afterwards.
void FreeImageInformation(DR_IMAGE_INFO* pInfo)
{
    if (pInfo == NULL)
        return;
    FreeCountedString(pInfo->ImagePath);
    FreeCountedString(pInfo->BasePath);
    FreeCountedString(pInfo->ImageId);
    FreeCountedString(pInfo->Description);
    for (ULONG i = 0; pInfo->Disks && i < pInfo->DiskCount; ++i)
        FreeDiskRecord(&pInfo->Disks[i].Disk, false);
    for (ULONG i = 0; pInfo->Volumes && i < pInfo->VolumeCount; ++i)
        FreeVolumeRecord(&pInfo->Volumes[i].Volume, false);
    ::CoTaskMemFree(pInfo->Disks);
    ::CoTaskMemFree(pInfo->Volumes);
    DR_STRING* texts[3] = { pInfo->Texts1, pInfo->Texts2, pInfo->Texts3 };
    const ULONG counts[3] = { pInfo->TextCount1, pInfo->TextCount2, pInfo->TextCount3 };
    for (int t = 0; t < 3; ++t) {
        for (ULONG i = 0; texts[t] && i < counts[t]; ++i)
            FreeCountedString(texts[t][i]);
        ::CoTaskMemFree(texts[t]);
    }
    DR_PAIR* pairs[2] = { pInfo->Pairs1, pInfo->Pairs2 };
    const ULONG pairCounts[2] = { pInfo->PairCount1, pInfo->PairCount2 };
    for (int p = 0; p < 2; ++p) {
        for (ULONG i = 0; pairs[p] && i < pairCounts[p]; ++i) {
            FreeCountedString(pairs[p][i].First);
            FreeCountedString(pairs[p][i].Second);
        }
        ::CoTaskMemFree(pairs[p]);
    }
    ::CoTaskMemFree(pInfo);
}

CEngine::CEngine()
    : m_pDevice(NULL), m_pJob(NULL), m_pMir(NULL), m_nImagePath(0), m_nBasePath(0), m_nTargetPath(0),
      m_pImagePath(new wchar_t[kPathCapacity]()), m_pBasePath(new wchar_t[kPathCapacity]()),
      m_pTargetPath(new wchar_t[kPathCapacity]()), m_lStatus(kStatusPending), m_bBased(false), m_bCompress(false),
      m_bVerify(false), m_bMir(false), m_nRestoreSourceIndex(0), m_nZero(0), m_nImageKind(1), m_bCredentials(false),
      m_bComInitialised(false), m_nOperation(0)
{
}

// The interfaces are released before CoUninitialize, which may unload the code behind them. After
// Deactivate the pointers are null and the flag is false, so nothing is released twice.
CEngine::~CEngine()
{
    ClearSelection();
    if (m_pDevice)
        m_pDevice->Release();
    if (m_pJob)
        m_pJob->Release();
    if (m_pMir)
        m_pMir->Release();
    delete[] m_pImagePath;
    delete[] m_pBasePath;
    delete[] m_pTargetPath;
    if (m_bComInitialised)
        ::CoUninitialize();
}

// Lets go of the engine but keeps the paths, options and selection. It belongs on the thread that
// ran Activate, since COM is balanced per thread.
void CEngine::Deactivate()
{
    for (IUnknown** pp : { reinterpret_cast<IUnknown**>(&m_pDevice), reinterpret_cast<IUnknown**>(&m_pJob),
                           reinterpret_cast<IUnknown**>(&m_pMir) }) {
        if (*pp)
            (*pp)->Release();
        *pp = NULL;
    }
    if (m_bComInitialised)
        ::CoUninitialize();
    m_bComInitialised = false;
}

// Connects to the engine's three classes. m_pDevice and m_pMir are optional: failing to get them
// leaves null, which the methods using them test. The job interface is required, and a failure to
// get it is returned; with it the result is that of Start.
HRESULT CEngine::Activate()
{
    HRESULT hr = ::CoInitializeEx(NULL, COINIT_MULTITHREADED);
    if (hr != S_OK)
        return hr;
    m_bComInitialised = true;
    // An engine process that died (killed in the middle of an image) leaves its class
    // registration behind under Wine, and every connection would go to it: mended first.
    VyxReachServiceClass(L"Disaster Recovery Imaging", CLSID_DrJob, kEngineReachMs);
    const DWORD ctx = CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
    IUnknown* unk = NULL;
    if (SUCCEEDED(::CoCreateInstance(CLSID_DrDevice, NULL, ctx, IID_IUnknown, reinterpret_cast<void**>(&unk)))) {
        unk->QueryInterface(IID_IDrDevice, reinterpret_cast<void**>(&m_pDevice));
        unk->Release();
    }
    unk = NULL;
    if (SUCCEEDED(::CoCreateInstance(CLSID_DrMir, NULL, ctx, IID_IUnknown, reinterpret_cast<void**>(&unk)))) {
        unk->QueryInterface(IID_IDrMir, reinterpret_cast<void**>(&m_pMir));
        unk->Release();
    }
    unk = NULL;
    hr = ::CoCreateInstance(CLSID_DrJob, NULL, ctx, IID_IUnknown, reinterpret_cast<void**>(&unk));
    if (FAILED(hr))
        return hr;
    hr = unk->QueryInterface(IID_IDrJob, reinterpret_cast<void**>(&m_pJob));
    unk->Release();
    if (m_pJob) {
        ::Sleep(2000);
        hr = m_pJob->ActivateLocalEngine();
        hr = m_pJob->Start();
    }
    return hr;
}

// Clears the whole buffer, then copies at most kPathCapacity characters; a longer path is cut. At
// full length there is no room for a terminator, so readers have to use the stored length. psz
// must not point into buffer, which is wiped before the copy.
void CEngine::SetPath(wchar_t* buffer, ULONG* pLength, const wchar_t* psz, size_t n)
{
    memset(buffer, 0, kPathCapacity * sizeof(wchar_t));
    if (psz == NULL)
        n = 0;
    if (n > kPathCapacity)
        n = kPathCapacity;
    if (n)
        memcpy(buffer, psz, n * sizeof(wchar_t));
    *pLength = static_cast<ULONG>(n);
}

void CEngine::SetImagePath(const wchar_t* psz, size_t n)
{
    SetPath(m_pImagePath, &m_nImagePath, psz, n);
}

void CEngine::SetBaseImagePath(const wchar_t* psz, size_t n)
{
    SetPath(m_pBasePath, &m_nBasePath, psz, n);
}

void CEngine::SetTargetFilePath(const wchar_t* psz, size_t n)
{
    SetPath(m_pTargetPath, &m_nTargetPath, psz, n);
}

HRESULT CEngine::SetNetworkCredentials(const wchar_t* pszDomain, const wchar_t* pszUser, const wchar_t* pszPassword)
{
    if (pszUser == NULL || *pszUser == 0) {
        m_bCredentials = false;
        return S_OK;
    }
    std::wstring user = (pszDomain && *pszDomain) ? std::wstring(pszDomain) + L"\\" + pszUser : std::wstring(pszUser);
    std::wstring password = pszPassword ? pszPassword : L"";
    m_bCredentials = true;
    DR_STRING u, p;
    u.Length = static_cast<ULONG>(user.size());
    u.Buffer = &user[0];
    p.Length = static_cast<ULONG>(password.size());
    p.Buffer = password.empty() ? NULL : &password[0];
    const HRESULT hr = m_pJob ? m_pJob->SetCredentials(&u, &p) : E_POINTER;
    if (!password.empty())
        ::SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
    return hr;
}

// Keeps a deep copy, so the caller may free its record at once. The copy lives in m_disks until
// ClearSelection; a null record or lack of memory gives false and leaves the selection as it was.
bool CEngine::AddDisk(const DR_DISK* pDisk)
{
    DR_DISK* copy = CopyDiskRecord(pDisk);
    if (copy)
        m_disks.push_back(copy);
    return copy != NULL;
}

bool CEngine::AddVolume(const DR_VOLUME* pVolume)
{
    DR_VOLUME* copy = CopyVolumeRecord(pVolume);
    if (copy)
        m_volumes.push_back(copy);
    return copy != NULL;
}

void CEngine::ClearSelection()
{
    for (DR_DISK* d : m_disks)
        FreeDiskRecord(d, true);
    for (DR_VOLUME* v : m_volumes)
        FreeVolumeRecord(v, true);
    m_disks.clear();
    m_volumes.clear();
}

// Replaces a path on a mapped drive by its share name, in place: with Z: mapped to
// \\server\images, Z:\pc\c.img becomes \\server\images\pc\c.img. Mappings belong to a logon
// session, so an engine process in another session could not follow the letter. which is 0 for the
// image, 1 for the base, anything else for the target. If the lookup fails, as for a local drive,
// the path stays.
void CEngine::PrepareUncPath(int which)
{
    wchar_t* buffer = which == 0 ? m_pImagePath : (which == 1 ? m_pBasePath : m_pTargetPath);
    ULONG* length = which == 0 ? &m_nImagePath : (which == 1 ? &m_nBasePath : &m_nTargetPath);
    if (*length < 2 || buffer[1] != L':')
        return;
    BYTE info[1024] = {};
    DWORD size = sizeof(info);
    const std::wstring path(buffer, *length);
    if (::WNetGetUniversalNameW(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, info, &size) == NO_ERROR) {
        const wchar_t* unc = reinterpret_cast<UNIVERSAL_NAME_INFOW*>(info)->lpUniversalName;
        if (unc && *unc)
            SetPath(buffer, length, unc, wcslen(unc));
    }
}

// Names each object only by what identifies it: a disk by its identifier, a volume by its drive
// letter or, without one, its identifier. After false pSel still holds whatever was allocated and
// needs FreeSelection.
bool CEngine::BuildSelection(DR_SELECTION* pSel)
{
    memset(pSel, 0, sizeof(*pSel));
    pSel->ImageKind = m_nImageKind;
    pSel->Last = m_nZero;
    pSel->Disks = TaskAlloc<DR_DISK>(m_disks.size());
    pSel->Volumes = TaskAlloc<DR_VOLUME>(m_volumes.size());
    if ((!m_disks.empty() && pSel->Disks == NULL) || (!m_volumes.empty() && pSel->Volumes == NULL))
        return false;
    bool ok = true;
    for (size_t i = 0; i < m_disks.size(); ++i)
        ok = CopyString(&pSel->Disks[i].Identifier, m_disks[i]->Identifier) && ok;
    pSel->DiskCount = static_cast<ULONG>(m_disks.size());
    for (size_t i = 0; i < m_volumes.size(); ++i) {
        if (m_volumes[i]->DriveLetter)
            pSel->Volumes[i].DriveLetter = m_volumes[i]->DriveLetter;
        else
            ok = CopyString(&pSel->Volumes[i].Identifier, m_volumes[i]->Identifier) && ok;
    }
    pSel->VolumeCount = static_cast<ULONG>(m_volumes.size());
    return ok;
}

void CEngine::FreeSelection(DR_SELECTION* pSel)
{
    for (ULONG i = 0; pSel->Disks && i < pSel->DiskCount; ++i)
        FreeCountedString(pSel->Disks[i].Identifier);
    for (ULONG i = 0; pSel->Volumes && i < pSel->VolumeCount; ++i)
        FreeCountedString(pSel->Volumes[i].Identifier);
    ::CoTaskMemFree(pSel->Disks);
    ::CoTaskMemFree(pSel->Volumes);
    memset(pSel, 0, sizeof(*pSel));
}

// Builds the strings and the selection, runs the job and frees them on one way out. An empty
// selection is refused before anything changes; without a job interface m_lStatus stays at
// kStatusPending. Callers have to check both the HRESULT and m_lStatus, as either can report the
// failure.
HRESULT CEngine::CreateImage()
{
    if (m_disks.empty() && m_volumes.empty())
        return kNoArgument;
    m_lStatus = kStatusPending;
    if (m_pJob == NULL)
        return 1;
    DR_STRING base = {}, image = {}, empty1 = {}, empty2 = {};
    DR_SELECTION sel;
    HRESULT hr = S_OK;
    if (m_bBased) {
        PrepareUncPath(1);
        if (!MakeString(&base, m_pBasePath, m_nBasePath))
            hr = kNoMemory;
    }
    PrepareUncPath(0);
    if (SUCCEEDED(hr) && !MakeString(&image, m_pImagePath, m_nImagePath))
        hr = kNoMemory;
    // Runs even after a failure above, because it is what initialises sel, and FreeSelection reads
    // sel in every case.
    if (!BuildSelection(&sel))
        hr = kNoMemory;
    if (SUCCEEDED(hr)) {
        const USHORT compress = m_bCompress ? 1 : 0;
        const ULONG flags = m_bVerify ? 12 : 4;
        LONG status = 0;
        // With credentials the engine first has to open the image's target. A failed call or a
        // non-zero status is kept in m_lStatus and the image is not started.
        if (m_bCredentials) {
            hr = m_pJob->OpenImageTarget(1, &image, 1, 0, &status);
            if (FAILED(hr) || status != 0)
                m_lStatus = status;
        }
        if (SUCCEEDED(hr) && (!m_bCredentials || status == 0)) {
            if (m_bBased)
                hr = m_pJob->CreateBasedImage(2, &base, &empty1, compress, 0, 2, &image, &sel, &empty1, &empty2, 0, 0, flags,
                                              &status);
            else
                hr = m_pJob->CreateImage(m_nImageKind, compress, 0, 0, 2, &image, &sel, &empty1, &empty2, 0, 0, flags, &status);
            m_lStatus = status;
        }
    }
    FreeSelection(&sel);
    FreeCountedString(base);
    FreeCountedString(image);
    return hr;
}

// The caller frees the result with FreeImageInformation. s only borrows the characters of path.
// m_lStatus takes the status of this query, and a restore overwrites it later with its own.
HRESULT CEngine::GetImageInformation(const std::wstring& path, DR_IMAGE_INFO** ppInfo)
{
    *ppInfo = NULL;
    if (m_pJob == NULL)
        return 1;
    DR_STRING s;
    s.Length = static_cast<ULONG>(path.size());
    s.Buffer = const_cast<WCHAR*>(path.c_str());
    LONG status = 0;
    const HRESULT hr = m_pJob->GetImageInformation(2, &s, ppInfo, &status);
    m_lStatus = status;
    // The call can work while the engine refuses the image: the information is dropped and the
    // success code becomes E_FAIL, so that callers testing FAILED() stop.
    if (SUCCEEDED(hr) && status != 0) {
        FreeImageInformation(*ppInfo);
        *ppInfo = NULL;
        return E_FAIL;
    }
    return hr;
}

// The start both restores share: the target, the job interface, the image's information (an
// empty object map for the restore's events). *ppInfo stays null when the restore cannot go on.
HRESULT CEngine::BeginRestore(bool bTarget, const wchar_t* pszNoTarget, const wchar_t* pszNoInfo, DR_IMAGE_INFO** ppInfo)
{
    *ppInfo = NULL;
    if (!bTarget) {
        Log(pszNoTarget);
        return kNoArgument;
    }
    if (m_pJob == NULL) {
        Log(L"RestoreImage: Engine interface invalid.");
        return 1;
    }
    m_objectMap.clear();
    // May rewrite the image path and its length, so it has to come before the path is read.
    PrepareUncPath(0);
    const HRESULT hr = GetImageInformation(std::wstring(m_pImagePath, m_nImagePath), ppInfo);
    // The null test is needed beside FAILED(): a success code may still come without information,
    // and is then returned as E_FAIL.
    if (FAILED(hr) || *ppInfo == NULL) {
        Log(pszNoInfo);
        FreeImageInformation(*ppInfo);
        *ppInfo = NULL;
        return FAILED(hr) ? hr : E_FAIL;
    }
    return hr;
}

// Restores the image's volume at m_nRestoreSourceIndex onto pTargetVolume. The engine gets a
// rebuilt target record with just Reserved0, the letter, the path and the identifier. info is
// freed last, since the adaptation still reads it.
HRESULT CEngine::RestoreImage(const DR_VOLUME* pTargetVolume)
{
    DR_IMAGE_INFO* info = NULL;
    HRESULT hr = BeginRestore(pTargetVolume != NULL, L"RestoreImage: Invalid TargetVolume parameter.",
                              L"RestoreImage: GetImageInformation failed.", &info);
    if (info == NULL)
        return hr;
    // With 2 volumes the indexes 0 and 1 are valid and 2 is refused. m_lStatus is set by hand here
    // because the successful information query left it at 0.
    if (m_nRestoreSourceIndex >= info->VolumeCount) {
        // An index past the image's volumes is refused.
        FreeImageInformation(info);
        m_lStatus = static_cast<LONG>(0xE007000A);
        return kNoArgument;
    }
    DR_VOLUME target = {};
    target.Reserved0 = pTargetVolume->Reserved0;
    target.DriveLetter = pTargetVolume->DriveLetter;
    ULONG source = info->Volumes[m_nRestoreSourceIndex].ObjectId;
    DR_RESTORE_TARGET t = {};
    t.Volume = &target;
    t.ObjectCount = 1;
    t.ObjectIds = &source;
    if (CopyString(&target.Path, pTargetVolume->Path) && CopyString(&target.Identifier, pTargetVolume->Identifier))
        hr = CallRestore(&t, info);
    else
        hr = kNoMemory;
    // m_lStatus is read only after a successful hr, when CallRestore has just set it; the
    // lack-of-memory path leaves an older value there.
    if (m_bMir && SUCCEEDED(hr) && m_lStatus == 0)
        RunPostRestoreMIR(info, m_nRestoreSourceIndex);
    FreeCountedString(target.Path);
    FreeCountedString(target.Identifier);
    FreeImageInformation(info);
    return hr;
}

// The restore job of one target, handed to the engine with the image path; the status is kept.
HRESULT CEngine::CallRestore(DR_RESTORE_TARGET* pTarget, const DR_IMAGE_INFO* pInfo)
{
    DR_RESTORE_JOB job = {};
    job.ImageKind = pInfo->ImageKind;
    job.TargetCount = 1;
    job.Targets = pTarget;
    DR_STRING image = {}, empty = {};
    if (!MakeString(&image, m_pImagePath, m_nImagePath))
        return kNoMemory;
    LONG status = 0;
    const HRESULT hr = m_pJob->Restore(2, &image, &job, &empty, &status);
    m_lStatus = status;
    FreeCountedString(image);
    return hr;
}

// Here m_nRestoreSourceIndex counts disks, whereas RestoreImage uses it for volumes. The mappings
// cover all volumes in the image, not only those of the chosen disk.
HRESULT CEngine::RestoreToEntireDisk(const DR_DISK* pTargetDisk)
{
    DR_IMAGE_INFO* info = NULL;
    HRESULT hr = BeginRestore(pTargetDisk != NULL, L"RestoreImage: Invalid TargetDrive parameter.",
                              L"RestoreToEntireDisk: GetImageInformation failed.", &info);
    if (info == NULL)
        return hr;
    if (m_nRestoreSourceIndex >= info->DiskCount) {
        FreeImageInformation(info);
        m_lStatus = static_cast<LONG>(0xE007000A);
        return kNoArgument;
    }
    // One mapping per volume, each with the next free letter (never A or B); volumes beyond the
    // free letters get none.
    std::vector<WCHAR> letters;
    ULONG count = 0;
    WCHAR* free = NULL;
    // Without the device interface or its answer, letters stays empty and the restore still runs,
    // with no letter for any volume.
    if (m_pDevice && SUCCEEDED(m_pDevice->GetFreeDriveLetters(&count, &free))) {
        for (ULONG i = 0; i < count; ++i) {
            if (free[i] != L'A' && free[i] != L'B')
                letters.push_back(free[i]);
        }
    }
    ::CoTaskMemFree(free);
    // A volume holding a Windows folder that is in use in the image is the adaptation's
    // candidate; with two of them the adaptation is skipped.
    std::vector<DR_MAPPING> maps(info->VolumeCount);
    ULONG candidates = 0, candidate = 0;
    for (ULONG i = 0; i < info->VolumeCount; ++i) {
        maps[i].ObjectId = info->Volumes[i].ObjectId;
        // With A, B, E and F free and three volumes, letters holds E and F: the volumes get E, F
        // and 0, meaning no letter.
        maps[i].DriveLetter = i < letters.size() ? letters[i] : 0;
        const USHORT f = info->Volumes[i].Volume.Flags;
        if ((f & drdiag::kVolumeWindows) && (f & drdiag::kVolumeInUse)) {
            // The test for exactly 2 keeps a third candidate from repeating the warning. It
            // appears before the restore, which goes on regardless; candidate is used only when
            // the count ends at 1.
            if (++candidates == 2 && m_bMir)
                Warn(IDS_MIR_TWO_SYSTEMS);
            candidate = i;
        }
    }
    DR_DISK disk = {};
    DR_RESTORE_TARGET t = {};
    t.DiskCount = 1;
    t.Disks = &disk;
    t.DiskObjectId = info->Disks[m_nRestoreSourceIndex].ObjectId;
    t.MappingCount = static_cast<ULONG>(maps.size());
    t.Mappings = maps.empty() ? NULL : maps.data();
    hr = CopyString(&disk.Identifier, pTargetDisk->Identifier) ? CallRestore(&t, info) : kNoMemory;
    if (m_bMir && SUCCEEDED(hr) && m_lStatus == 0 && candidates == 1)
        RunPostRestoreMIR(info, candidate);
    FreeCountedString(disk.Identifier);
    FreeImageInformation(info);
    return hr;
}

// Restores into the target file path. m_objectIds says which objects; when it is empty the engine
// gets a count of 0 and a null pointer. No adaptation follows.
HRESULT CEngine::RestoreToFile()
{
    if (m_pJob == NULL)
        return 1;
    PrepareUncPath(0);
    PrepareUncPath(2);
    const std::wstring path(m_pImagePath, m_nImagePath);
    DR_IMAGE_INFO* info = NULL;
    HRESULT hr = GetImageInformation(path, &info);
    if (FAILED(hr) || info == NULL)
        return FAILED(hr) ? hr : E_FAIL;
    DR_FILE_ENTRY entry = {};
    entry.Form = 2;
    bool ok = MakeString(&entry.ImagePath, m_pImagePath, m_nImagePath);
    entry.ObjectCount = static_cast<ULONG>(m_objectIds.size());
    entry.ObjectIds = m_objectIds.empty() ? NULL : m_objectIds.data();
    DR_FILE_JOB job = {};
    job.ImageKind = info->ImageKind;
    job.EntryCount = 1;
    job.Entries = &entry;
    job.Form = 2;
    DR_STRING target = {}, empty1 = {}, empty2 = {};
    ok = ok && MakeString(&target, m_pTargetPath, m_nTargetPath);
    if (ok) {
        LONG status = 0;
        hr = m_pJob->RestoreToFile(0, 0, 2, &target, &job, &empty1, &empty2, 0, 0, 0, &status);
        m_lStatus = status;  // kept, so that the caller sees why a restore to a file failed
    } else {
        hr = kNoMemory;
    }
    FreeCountedString(entry.ImagePath);
    FreeCountedString(target);
    FreeImageInformation(info);
    return hr;
}

}  // namespace oocode

namespace oocode {

namespace {

// A failed adaptation step: its box and its error.
void StepFailed(const wchar_t* name, HRESULT hr, LONG status)
{
    // Tells the user first and then raises, so the step's caller is not returned to. A failing hr
    // goes into an HResultException; a success code with a negative status gives a plain Exception
    // with the same text.
    wchar_t text[256];
    swprintf(text, 256, L"%ls() function error: hResult = 0x%x, lStatus = 0x%x", name, static_cast<unsigned>(hr),
             static_cast<unsigned>(status));
    ShowBox(text, MB_OK | MB_ICONEXCLAMATION);
    if (FAILED(hr))
        KEST_RAISE(KestException::HResultException(text, hr));
    KEST_RAISE(KestException::Exception(text));
}

}  // namespace

// Decides whether a restored volume can be adapted. m_objectMap leads from the ObjectId in the
// image to the identifier of the volume it was restored to, which is then looked up among the
// volumes present now. A missing link ends with a warning. nIndex counts the volumes of the image.
void CEngine::RunPostRestoreMIR(const DR_IMAGE_INFO* pInfo, ULONG nIndex)
{
    Log(L"Entering RunPostRestoreMIR to qualify the target volume for MIR.");
    try {
        if (pInfo == NULL || nIndex >= pInfo->VolumeCount)
            return Warn(IDS_MIR_NOT_PLACED);
        const auto placed = m_objectMap.find(pInfo->Volumes[nIndex].ObjectId);
        if (placed == m_objectMap.end())
            return Warn(IDS_MIR_NOT_PLACED);
        ULONG count = 0;
        DR_VOLUME* volumes = NULL;
        if (m_pDevice == NULL || FAILED(m_pDevice->EnumVolumes(0, &count, &volumes)))
            return Warn(IDS_MIR_NO_VOLUMES);
        const DR_VOLUME* target = NULL;
        for (ULONG i = 0; i < count && target == NULL; ++i) {
            if (Text(volumes[i].Identifier) == placed->second)
                target = &volumes[i];
        }
        try {
            // The in-use test comes before the Windows test, so a Windows volume in use is refused
            // and only an idle one gets to ExecuteMIR.
            if (target == NULL)
                Warn(IDS_MIR_NO_VOLUME);
            else if (target->Flags & drdiag::kVolumeInUse)
                Warn(IDS_MIR_IN_USE);
            else if (target->Flags & drdiag::kVolumeWindows)
                ExecuteMIR(target);
            else
                Warn(IDS_MIR_NOT_WINDOWS);
        } catch (...) {
            // ExecuteMIR raises on failure and the array is a raw pointer, so it is freed here
            // before the exception goes on. The records are embedded in the array, hence false.
            for (ULONG i = 0; i < count; ++i)
                FreeVolumeRecord(&volumes[i], false);
            ::CoTaskMemFree(volumes);
            throw;
        }
        for (ULONG i = 0; i < count; ++i)
            FreeVolumeRecord(&volumes[i], false);
        ::CoTaskMemFree(volumes);
    } catch (KestException::Exception& e) {
        // A KestException::Exception ends here in the log and leaves the restore's HRESULT and
        // m_lStatus unchanged.
        Log(e.GetMessage().c_str());
    }
}

// Finds the Windows folder on the volume and runs three steps on it in order: ReplaceHAL,
// AssumeDevices, ActivateSetup. A failing step shows a box and raises, which skips the later ones;
// a step that answers kStatusStepNotDone lets the next one run.
void CEngine::ExecuteMIR(const DR_VOLUME* pVolume)
{
    Log(L"Target volume qualifies. Entering ExecuteMIR.");
    std::wstring root = Text(pVolume->Path);
    if (!root.empty() && root.back() != L'\\')
        root += L'\\';
    // The first visible folder of the volume that holds a registry hive of a Windows system.
    std::wstring windows;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((root + L"*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            // In a do-while, continue jumps to the condition, so the next entry is still fetched.
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) ||
                name == L"." || name == L"..")
                continue;
            const DWORD a = ::GetFileAttributesW((root + name + L"\\system32\\config\\system").c_str());
            if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY))
                windows = root + name + L"\\";
        } while (windows.empty() && ::FindNextFileW(h, &fd));
        ::FindClose(h);
    }
    if (windows.empty()) {
        CString text;
        text.FormatMessage(LoadText(IDS_MIR_NO_FOLDER).c_str(), L"\"\\system32\\config\\system\"");
        ShowBox(static_cast<LPCWSTR>(text), MB_OK | MB_ICONEXCLAMATION);
        KEST_RAISE(KestException::Exception(static_cast<LPCWSTR>(text)));
    }
    // Activate may have left m_pMir null; E_POINTER puts that case on the same failure path.
    HRESULT hr = m_pMir ? m_pMir->ActivateLocalEngine(0, 0) : E_POINTER;
    if (FAILED(hr)) {
        Warn(IDS_MIR_NO_ENGINE);
        KEST_RAISE(KestException::HResultException(L"ExecuteMIR::ActivateLocalEngine()", hr));
    }
    DR_STRING folder = {};
    if (!MakeString(&folder, windows.c_str(), windows.size()))
        KEST_RAISE(KestException::Exception(L"Failed to allocate sOSDevicePath.pBuffer for MIR processing."));
    // Frees folder on each way out, including the exceptions raised through finish.
    struct Release
    {
        DR_STRING& s;
        ~Release() { FreeCountedString(s); }
    } release{ folder };
    // Each step either adapts the restored installation, fails (a warning and the end of the
    // adaptation), or answers that it was not done; those the user reads in one warning at the end.
    std::wstring notDone;
    auto finish = [&](const wchar_t* name, HRESULT result, LONG status) {
        if (FAILED(result) || status < 0)
            StepFailed(name, result, status);
        wchar_t line[96];
        if (status == drdiag::kStatusStepNotDone) {
            swprintf(line, 96, L"MIR function not done: %ls()", name);
            notDone += (notDone.empty() ? L"" : L", ") + std::wstring(name);
        } else {
            swprintf(line, 96, L"MIR function succeeded: %ls()", name);
        }
        Log(line);
    };
    LONG status = 0;
    hr = m_pMir->ReplaceHAL(&folder, &status);
    finish(L"ReplaceHAL", hr, status);
    status = 0;
    hr = m_pMir->AssumeDevices(&folder, &status);
    finish(L"AssumeDevices", hr, status);
    DR_MIR_SETUP setup = {};
    setup.WindowsFolder = folder;
    status = 0;
    hr = m_pMir->ActivateSetup(&setup, &status);
    finish(L"ActivateSetup", hr, status);
    if (!notDone.empty()) {
        CString text;
        text.FormatMessage(LoadText(IDS_MIR_NOT_DONE).c_str(), notDone.c_str());
        ShowBox(static_cast<LPCWSTR>(text), MB_OK | MB_ICONEXCLAMATION);
    }
}

// Divides by 1048576 once, then by 1000 for each larger unit, cutting fractions up to GB.
// 500107862016 bytes give 476940 MB and so 476 GB; 2000398934016 bytes give 1907729 MB, 1907 GB
// and so 1.907 TB. MB and GB go into the format as 64-bit integers, TB as a double.
std::wstring CEngine::FormatSize(LONGLONG nBytes)
{
    const LONGLONG mb = nBytes / 1048576;
    if (mb < 1000)
        return Printf(IDS_SIZE_MB, mb);
    const LONGLONG gb = mb / 1000;
    if (gb < 1000)
        return Printf(IDS_SIZE_GB, gb);
    return Printf(IDS_SIZE_TB, static_cast<double>(gb) / 1000.0);
}

std::wstring CEngine::FormatDeviceText(const DR_DISK* pDisk)
{
    if (pDisk == NULL)
        return LoadText(IDS_DEVICE_NONE);
    std::wstring s = pDisk->BusType == drdiag::kBusCdrom ? std::wstring(L"CD/DVD:") : LoadText(IDS_DEVICE_DISK);
    s += L' ';
    s += Text(pDisk->Model);
    return s;
}

std::wstring CEngine::FormatDiskText(const DR_DISK* pDisk)
{
    if (pDisk == NULL)
        return LoadText(IDS_DEVICE_NONE);
    std::wstring s = Printf(IDS_DISK_NUMBER, static_cast<int>(pDisk->DiskNumber));
    std::wstring model = Text(pDisk->Model);
    if (!model.empty()) {
        // A model cut to 259 characters leaves room in Printf's 1023 for the text around it.
        if (model.size() > 259)
            model.resize(259);
        s += Printf(IDS_DISK_MODEL, model.c_str());
    }
    UINT bus = IDS_BUS_OTHER;
    switch (pDisk->BusType) {
    case 1: bus = IDS_BUS_SCSI; break;
    case 2: bus = IDS_BUS_ATAPI; break;
    case 3: bus = IDS_BUS_ATA; break;
    case 4: bus = IDS_BUS_CDROM; break;
    case 5: bus = IDS_BUS_USB; break;
    case 32: bus = IDS_BUS_FILE; break;
    default: break;
    }
    s += LoadText(bus);
    s += L", ";
    s += Printf(IDS_DISK_SIZE, FormatSize(static_cast<LONGLONG>(pDisk->Size)).c_str());
    return s;
}

std::wstring CEngine::FormatVolumeText(const DR_VOLUME* pVolume)
{
    // One of the two flags is enough; a volume with neither is shown as no device.
    if (pVolume == NULL || !(pVolume->Flags & (drdiag::kVolumeMounted | drdiag::kVolumeLetter)))
        return LoadText(IDS_DEVICE_NONE);
    std::wstring s = Text(pVolume->Label);
    if (s.empty())
        s = LoadText(IDS_VOLUME_NO_LABEL);
    wchar_t letter[16];
    // A mounted volume without a letter shows as (-:).
    swprintf(letter, 16, L" (%lc:) ", pVolume->DriveLetter ? pVolume->DriveLetter : L'-');
    s += letter;
    // Units times unit size gives bytes: 1000 units of 4096 make 4096000 bytes, which FormatSize
    // shows as 3 MB.
    const LONGLONG size = static_cast<LONGLONG>(pVolume->TotalUnits * pVolume->UnitSize);
    const LONGLONG used = static_cast<LONGLONG>(pVolume->UsedUnits * pVolume->UnitSize);
    s += Printf(IDS_VOLUME_SIZES, FormatSize(size).c_str(), FormatSize(used).c_str());
    return s;
}

}  // namespace oocode
