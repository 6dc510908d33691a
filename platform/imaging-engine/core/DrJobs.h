#pragma once
// The imaging engine's jobs: create an image (full or based on another), verify it, read its
// information, restore a volume or an entire disk, and restore chosen objects into a new image
// file. Each returns a status of DrDiagCodes.h. The job reports progress, places and questions
// through its context, and asks it whether it is to stop.
#include <string>
#include <vector>
#include "DrDevices.h"
#include "DrDiagCodes.h"
#include "DrImageFile.h"

namespace drdiag {

class InUse;

class JobContext
{
public:
    virtual ~JobContext() {}
    // True when the job is to end (abort, or the client is gone).
    virtual bool Stopped() = 0;
    virtual void Inform(long code, long value, const std::wstring& text) = 0;
    // A question: the answer value; *answer gets the answer text (capacity characters at most).
    virtual long Ask(long code, const std::wstring& text, std::wstring* answer, unsigned capacity) = 0;
};

struct Selection
{
    uint16_t kind = kKindUsedSectors;
    std::vector<std::wstring> diskIds;     // disk identifiers
    std::vector<std::wstring> volumeIds;   // volume identifiers ("" when by letter)
    std::vector<wchar_t> volumeLetters;    // parallel to volumeIds (0 when by identifier)
};

struct CreateOptions
{
    bool compress = false;
    bool verify = false;
    std::wstring basePath;                 // based-on image, empty for a full image
};

struct DiskMapping
{
    uint32_t objectId = 0;
    wchar_t letter = 0;
};

class Jobs
{
public:
    explicit Jobs(DeviceTable& devices) : m_devices(devices) {}

    long CreateImage(const std::wstring& imagePath, const Selection& selection, const CreateOptions& options,
                     JobContext& ctx);
    long Verify(const std::wstring& imagePath, JobContext& ctx);
    long GetInformation(const std::wstring& imagePath, Catalog* catalog, JobContext* ctx);
    // Restores image object sourceId onto the target volume (by identifier, else by letter).
    long RestoreVolume(const std::wstring& imagePath, uint32_t sourceId, const std::wstring& targetId,
                       wchar_t targetLetter, JobContext& ctx);
    // Restores image disk object sourceId onto the target disk (by identifier).
    long RestoreDisk(const std::wstring& imagePath, uint32_t sourceId, const std::wstring& targetDiskId,
                     const std::vector<DiskMapping>& mappings, JobContext& ctx);
    // Writes the chosen objects (a disk brings its volumes) into a new image file.
    long RestoreToFile(const std::wstring& imagePath, const std::vector<uint32_t>& objectIds,
                       const std::wstring& targetPath, JobContext& ctx);

private:
    long OpenImage(ImageReader& reader, const std::wstring& path, JobContext* ctx);
    long OpenChain(ImageReader& reader, const std::wstring& path, JobContext& ctx, InUse& inUse);
    long OpenRestore(ImageReader& reader, const std::wstring& imagePath, uint32_t sourceId, uint8_t type, JobContext& ctx,
                     InUse& inUse, const ImageObject** ppSource, std::vector<ImageObject>* disks,
                     std::vector<ImageObject>* volumes);
    DeviceTable& m_devices;
};

}  // namespace drdiag
