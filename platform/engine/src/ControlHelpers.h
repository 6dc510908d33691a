#pragma once
// What the entry points of CControl share: the records they fill from the engine's rows, the
// identifiers they hand out and take back, and the medium lock that keeps writers away while a
// medium is changed.
#include "EngineCore.h"
#include "EngineIds.h"

namespace vyxeng {

// True for a 32-bit engine on 64-bit Windows (IsWow64Process is looked up: older systems lack it).
bool RunsUnderWow64();

SdsId MediaId(const DeviceRecord& device, const MediaRow& media);
SdsId SessionId(const DeviceRecord& device, const SessionRow& session);
SdsId ObjectId(DWORD device, long long node);

void FillMedia(CEngineCore& core, const DeviceRecord& device, const MediaRow& media, JBR_MEDIAINFO& out);
void FillSession(const MediaRow& media, const SessionRow& session, JBR_SESSIONINFO& out);
void FillObject(const ObjectRow& row, const std::wstring& folderPath, JBR_OBJECTINFO& out);

// Every entry point on one device: JBR_E_NOT_INITIALIZED without an engine, else under Guarded
// the device that the instance and the identifier name (nullptr: the instance alone) handed to
// the body with the engine's core, or the code of the failed look-up.
template <class F> DWORD WithDevice(Instance instance, const SdsId* id, F body)
{
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        DeviceRecord d;
        const DWORD rc = core->ResolveDevice(instance, id, d);
        return rc != ERROR_SUCCESS ? rc : body(*core, d);
    });
}

// A medium of a device by its identifier (the device's catalogue lock is not held afterwards).
DWORD ResolveMedia(CEngineCore& core, Instance instance, const SdsId* id, DeviceRecord& device,
                   std::shared_ptr<CCatalogue>& catalogue, MediaRow& media);
DWORD ResolveSession(CEngineCore& core, Instance instance, const SdsId* id, DeviceRecord& device,
                     std::shared_ptr<CCatalogue>& catalogue, MediaRow& media, SessionRow& session);

// The synthetic-restore medium of a device and its one session: identifiers (second word
// kSyntheticMark, row 0), and the rows the searches show for them, made from the device's
// complete sessions; false when the device has none.
const DWORD kSyntheticMark = 0x544E5953UL;  // "SYNT"
bool IsSyntheticId(const SdsId& id, DWORD kind);
SdsId SyntheticMediaId(const DeviceRecord& device);
SdsId SyntheticSessionId(const DeviceRecord& device);
bool SyntheticRows(CCatalogue& catalogue, MediaRow& media, SessionRow& session);
// The synthetic medium or session of the device an identifier names (either kind).
DWORD ResolveSynthetic(CEngineCore& core, Instance instance, const SdsId* id, DeviceRecord& device, MediaRow& media,
                       SessionRow& session);
// JBR_MEDIAINFO of a synthetic medium.
void FillSyntheticMedia(CEngineCore& core, const DeviceRecord& device, const MediaRow& media, JBR_MEDIAINFO& out);

// Holds a medium (its file, or the length file of a medium in chunks) open against writers (in any
// process) while it is changed; JBR_E_BUSY when a writer has it. A missing medium is no obstacle.
class CMediumLock
{
public:
    CMediumLock() {}
    ~CMediumLock() { Release(); }
    CMediumLock(const CMediumLock&) = delete;
    CMediumLock& operator=(const CMediumLock&) = delete;
    DWORD Take(const std::wstring& path);
    void Release();
    // Whether a medium is held (none when it is missing), and its bytes.
    bool Held() const { return m_bytes.IsOpen(); }
    CMediumBytes& Bytes() { return m_bytes; }

private:
    CMediumBytes m_bytes;
};

// Converts seconds since 1970 to a file time and back.
FILETIME ToFileTime(LONGLONG seconds);
LONGLONG FromFileTime(const FILETIME& time);

// Opens a file for reading with every sharing allowed; the engine's code on failure.
DWORD OpenForReading(const std::wstring& path, HANDLE& file);

// The file of a script a caller names: a "\zelq\" name of a job type's job folder, or a full path
// inside the product's script folders (the job-script library's rule). JBR_E_FOLDER_NOT_FOUND
// without a data root, JBR_E_INVALID_ARGUMENT for a name the rule refuses; nothing is touched.
DWORD CallerScriptFile(const std::wstring& name, int jobType, std::wstring& path);

} // namespace vyxeng
