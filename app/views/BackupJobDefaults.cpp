/*
 * Gives the Backup tab a new job's starting values, the engine's busy state and a device icon,
 * with edition data from the application object where it has some.
 */
#include "BackupJobDefaults.h"
#include "CBackupSettings.h"
#include "CJobScript.h"
#include "CKestBackXApp.h"
#include "ViewsIds.h"
#include "VyxUtils.h"

void InitBackupJobDefaults(CJobScript& script)
{
    CJobScript fresh;
    script.CopyFrom(fresh);
    script.JobType = 1;
    script.MediaName.LoadString(IDS_DEFAULT_MEDIA_NAME);
    JBR_OEM_INFO oem = {};
    CKestBackXApp* pApp = GetKestApp();
    // The application's edition data counts only when its first extension is set; otherwise
    // GetDefaultOEMData fills the structure.
    if (pApp != NULL && pApp->m_oem.oemBackupFileExt[0][0] != L'\0')
        oem = pApp->m_oem;
    else
        GetDefaultOEMData(&oem);
    script.MediaExtension = oem.oemBackupFileExt[0];
}

BOOL IsEngineJobRunning()
{
    CControl* pEngine = GetAppEngine();
    JBR_STATUS status = {};
    if (pEngine == NULL || pEngine->JbrGetStatus(&status) != 0)
        return TRUE;
    return status.jobInProgress != 0 || status.queueCount != 0;
}

int DeviceTypeImage(int nDeviceType)
{
    (void)nDeviceType;
    CKestBackXApp* pApp = GetKestApp();
    return pApp != NULL ? pApp->m_nFolderIconSmall : 0;
}
