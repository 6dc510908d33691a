#pragma once
// Whole-medium work of a device: naming a medium from a caller's record, erasing a device's media,
// formatting a medium and reading a medium file back into the catalogue (import).
#include "ControlHelpers.h"

namespace vyxeng {

// A medium as a caller names it: mediaName (empty: the device's name, for the stores the engine
// keeps), mediaExt (empty: "qzd") and deviceUnit (empty: the device's folder).
struct MediumName
{
    std::wstring name, ext, unit, folder, file;
};
DWORD ReadMediumName(CEngineCore& core, const DeviceRecord& device, const JBR_MEDIAINFO& info, MediumName& out);

DWORD EraseDevice(CEngineCore& core, const DeviceRecord& device, bool full);
DWORD FormatMedium(CEngineCore& core, const DeviceRecord& device, const JBR_MEDIAINFO& info);
DWORD ImportMedium(CEngineCore& core, const DeviceRecord& device, JBR_MEDIAINFO& info);

} // namespace vyxeng
