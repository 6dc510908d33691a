// Import jobs: the medium file the script names (its device, unit, media name and extension) is
// read into the device's catalogue, so that its sessions can be browsed and restored.
#include "Jobs.h"
#include "../EngineText.h"
#include "../MediumOps.h"

#include "CJobScript.h"

namespace vyxeng {

DWORD RunImport(CJobContext& job)
{
    const CJobScript& script = job.Script();
    JBR_DEVICE device;
    DeviceRecord record;
    DWORD rc = FindJobDeviceRecord(job, device, record);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::unique_ptr<JBR_MEDIAINFO> info(new JBR_MEDIAINFO());
    info->version = 1;
    CopyField(info->deviceClassId, std::wstring(script.DeviceClassId.GetString()));
    CopyField(info->deviceName, std::wstring(script.DeviceName.GetString()));
    CopyField(info->deviceUnit, std::wstring(script.DeviceUnit.GetString()));
    CopyField(info->mediaName, std::wstring(script.MediaName.GetString()));
    CopyField(info->mediaExt, std::wstring(script.MediaExtension.GetString()));
    MediumName name;
    rc = ReadMediumName(job.Core(), record, *info, name);
    if (rc != ERROR_SUCCESS) {
        job.Error(L"The job names no medium of the device (" + CodeText(rc) + L")");
        return rc;
    }
    job.SetState(JOB_RUNNING);
    job.SetTask(L"Importing");
    job.SetDevice(device.name);
    job.SetCurrent(name.file, 0);
    if (!job.Proceed())
        return ERROR_SUCCESS;
    rc = ImportMedium(job.Core(), record, *info);
    if (rc != ERROR_SUCCESS) {
        job.Error(L"The medium " + name.file + L" cannot be imported (" + CodeText(rc) + L")");
        return rc;
    }
    job.Info(L"Imported the medium " + name.file + L": " + std::to_wstring(info->iTotalBackupSets) + L" sessions");
    return ERROR_SUCCESS;
}

} // namespace vyxeng
