// The one-off import job of the Device view and the Restore view.
#include "CImportJob.h"
#include "AppContext.h"
#include "CMsgBox.h"
#include "CSelectDevice.h"
#include "StartJobNow.h"
#include "ViewsIds.h"

namespace {
const int kImportJobType = 4;
const int kImportChooserMode = 2;
} // namespace

CImportJob::CImportJob()
{
}

void CImportJob::Reset()
{
    if (IAppContext* pApp = AppContext())
        pApp->InitScriptDefaults(m_script, kImportJobType);
    // Set after the defaults, so the type holds whatever they put there, and also when there is no
    // application context.
    m_script.JobType = kImportJobType;
}

DWORD CImportJob::Start()
{
    Reset();
    return SelectDeviceAndStart();
}

DWORD CImportJob::StartOnDevice(const JBR_DEVICE& device)
{
    Reset();
    // The device is filled in after Reset so that the defaults cannot overwrite it. The chooser
    // then opens on this script.
    m_script.DeviceClassId = device.classId;
    m_script.DeviceId = device.deviceId;
    m_script.DeviceName = device.name;
    m_script.DeviceUnit = L"";
    return SelectDeviceAndStart();
}

DWORD CImportJob::SelectDeviceAndStart()
{
    // Emptied first, so a cancelled chooser, a running job or a failed save does not leave the
    // path of an earlier start.
    m_strLastScript.Empty();
    CSelectDevice dlg(&m_script, -1, NULL);
    dlg.m_nMode = kImportChooserMode;
    if (dlg.DoModal() != IDOK)
        return IDCANCEL;
    // Asked after the chooser closes, because a job may have started while it was open.
    IAppContext* pApp = AppContext();
    if (pApp != NULL && pApp->IsJobRunning()) {
        theMsgBox.Error(IDS_RESTORE_JOB_RUNNING);
        return ERROR_BUSY;
    }
    CString path;
    const DWORD rc = m_script.SaveScript(path);
    if (rc != 0) {
        // Nothing is started from a script that was not written.
        theMsgBox.ErrorCode(rc);
        return rc;
    }
    m_strLastScript = path;
    return StartJobNow(path, TRUE);
}
