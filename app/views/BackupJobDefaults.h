#pragma once
// What the Backup tab needs of the application's job defaults: a new backup job, whether the
// engine runs a job, a device type's icon and the quota display of the job's device. The
// application object's own defaults (the default job script of "$prefix$def.ini", the online
// device's quota in the status bar) take these places once they exist; until then a new job
// starts from the job script's own defaults and no quota is shown.
#include <afxwin.h>

class CJobScript;

// A new backup job: the job script's defaults, job type 1, the default media name (3781) and the
// edition's first backup-file extension.
void InitBackupJobDefaults(CJobScript& script);
// TRUE while the engine runs or queues a job, and when it cannot be asked.
BOOL IsEngineJobRunning();
// The small system list's icon of a device type (the folder icon).
int DeviceTypeImage(int nDeviceType);
