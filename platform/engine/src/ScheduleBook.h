#pragma once
// The schedules (JBR_SCHEDULE records in the engine database, numbered from 1, never reused) and
// the scheduler's on/off state. What a caller may set is checked and kept; the record's run
// fields (schStatus, lastrun, lastStatus, lastLogId, totalMissed) are the engine's and only the
// scheduler changes them.
#include "EngineCore.h"

namespace vyxeng {

DWORD AddSchedule(CEngineCore& core, const JBR_SCHEDULE& record, long& id);
DWORD ModifySchedule(CEngineCore& core, const JBR_SCHEDULE& record);
DWORD DeleteSchedule(CEngineCore& core, long id);
bool GetSchedule(CEngineCore& core, long id, JBR_SCHEDULE& record);
bool GetScheduleByIndex(CEngineCore& core, int index, JBR_SCHEDULE& record);
bool IsSchedulerActive(CEngineCore& core);
void SetSchedulerActive(CEngineCore& core, bool active);
// For the scheduler: the outcome of a run, and runs that were missed.
DWORD RecordScheduleRun(CEngineCore& core, long id, LONGLONG when, long status, long logId);
DWORD AddMissedRuns(CEngineCore& core, long id, int count);
// Forgets the missed runs of every schedule (the user chose to purge them).
DWORD ClearMissedRuns(CEngineCore& core);

} // namespace vyxeng
